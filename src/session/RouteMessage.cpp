// Inbound frames: each payload is parsed as one gateway message.
#include <cstring>

#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"

void CTarvo::RouteFrame(void *context, const SPacket &packet, const uint8_t *payload,
                        uint32_t length) {
    static_cast<CTarvo *>(context)->RouteMessage(packet, payload, length);
}

void CTarvo::RouteMessage(const SPacket &packet, const uint8_t *payload, uint32_t length) {
    if (!payload || length == 0) return;
    const char *text = reinterpret_cast<const char *>(payload);
    Json::Value message;
    std::string errors;
    const bool bParsed = ParseJson(text, text + length, message, &errors);
    if (!DebugChannelOpen()) return;
    const std::string shown(text, strnlen(text, length));
    if (!bParsed) {
        DebugLog("Error parse json:", errors, shown);
        return;
    }
    plat::LocalTime now = plat::NowLocal();
    DebugLog("Recv Message:SN = ", packet.sn, ",", " SVRID=", packet.id >> 16, ",Time:", now.hour,
             ":", now.minute, ":", now.second, shown);
}
