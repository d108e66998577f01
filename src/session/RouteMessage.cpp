// Inbound frames: each payload is one gateway message, handed to the handlers waiting for its
// SN and then routed by its module.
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
    if (!ParseJson(text, text + length, message, &errors)) {
        DebugLog("Error parse json:", errors, std::string(text, strnlen(text, length)));
        return;
    }
    if (DebugChannelOpen()) {
        plat::LocalTime now = plat::NowLocal();
        DebugLog("Recv Message:SN = ", packet.sn, ",", " SVRID=", packet.id >> 16, ",Time:",
                 now.hour, ":", now.minute, ":", now.second,
                 std::string(text, strnlen(text, length)));
    }
    if (packet.sn != 0 && m_pHandlers) m_pHandlers->DeliverAnswer(packet.sn, message);

    const uint16_t svrNumber = uint16_t(packet.id & 0xFFFF);
    std::string module, operation;
    ReadText(message, "module", module);
    ReadText(message, "operation", operation);
    if (module == "alarmpub" || module == "ap") {
        OnAlarmMessage(message, svrNumber);
    } else if (module == "cmanm") {
        OnLoginAnswer(message, svrNumber);
    } else if (module == "opmgr") {
        OnOpMgrMessage(message, svrNumber);
    } else if (module == "storm") {
        // Storage answers concern their handlers only.
    } else if (module == "ols") {
        OnOnlineMessage(message, svrNumber);
    } else {
        if (operation == "pubevent") OnAlarmMessage(message, svrNumber);
        if (operation == "notilyalarm") OnAlarmMessage(message, svrNumber);
    }
}

void CTarvo::OnOpMgrMessage(const Json::Value &message, uint16_t) {
    std::string operation;
    ReadText(message, "operation", operation);
    if (operation == "mnotify") PostJsonNotice(CB_OPERATOR_NOTICE, MemberOf(message, "parameter"));
}
