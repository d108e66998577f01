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
    if (!m_InboundCodec.Parse(text, text + length, message, &errors)) {
        DebugLog("Error parse json:", errors, std::string(text, strnlen(text, length)));
        return;
    }
    if (DebugChannelOpen()) {
        plat::LocalTime now = plat::NowLocal();
        DebugLog("Recv Message:SN = ", packet.sn, ",", " SVRID=", packet.id >> 16, ",Time:",
                 now.hour, ":", now.minute, ":", now.second,
                 std::string(text, strnlen(text, length)));
    }
    std::string module, operation;
    ReadText(message, "module", module);
    ReadText(message, "operation", operation);
    // The session's own reader of the message after its handlers; answers of other modules,
    // the storage's among them, concern their handlers only.
    using Reader = void (CTarvo::*)(const Json::Value &, uint16_t);
    Reader reader = nullptr;
    if (module == "alarmpub" || module == "ap")
        reader = &CTarvo::OnAlarmMessage;
    else if (module == "cmanm")
        reader = &CTarvo::OnLoginAnswer;
    else if (module == "opmgr")
        reader = &CTarvo::OnOpMgrMessage;
    else if (module == "ols")
        reader = &CTarvo::OnOnlineMessage;
    else if (module != "storm" && (operation == "pubevent" || operation == "notilyalarm"))
        reader = &CTarvo::OnAlarmMessage;
    if (packet.sn != 0 && m_pHandlers) {
        // Given away when nothing here reads it after.
        if (!reader) {
            m_pHandlers->DeliverAnswer(packet.sn, std::move(message));
            return;
        }
        m_pHandlers->DeliverAnswer(packet.sn, message);
    }
    if (reader) (this->*reader)(message, uint16_t(packet.id & 0xFFFF));
}

void CTarvo::OnOpMgrMessage(const Json::Value &message, uint16_t) {
    std::string operation;
    ReadText(message, "operation", operation);
    if (operation == "mnotify") PostJsonNotice(CB_OPERATOR_NOTICE, MemberOf(message, "parameter"));
}
