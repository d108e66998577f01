// Inbound frames: each payload is one gateway message, handed to the handlers waiting for its
// SN and then routed by its module.
#include <array>
#include <cstring>

#include "session/InboundMessage.h"
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/JsonScan.h"
#include "support/Log.h"

void CTarvo::RouteFrame(void *context, const SPacket &packet, const uint8_t *payload,
                        uint32_t length) {
    static_cast<CTarvo *>(context)->RouteMessage(packet, payload, length);
}

namespace {

// The messages of a module that the session reads itself, after their handlers; its other
// messages concern their handlers only.
struct SModuleReads {
    const char *module;
    CTarvo::MessageReader reader;
    std::array<const char *, 5> operations;  // null after the last
};

bool Listed(const std::array<const char *, 5> &operations, std::string_view operation) {
    for (const char *listed : operations)
        if (listed && operation == listed) return true;
    return false;
}

}  // namespace

CTarvo::MessageReader CTarvo::ReaderOf(std::string_view module, std::string_view operation) {
    static const SModuleReads kModules[] = {
        {"alarmpub", &CTarvo::OnAlarmMessage,
         {"pubevent", "pa", "notilyalarm", "subgps", "regalarm"}},
        {"ap", &CTarvo::OnAlarmMessage, {"pubevent", "pa", "notilyalarm", "subgps", "regalarm"}},
        {"cmanm", &CTarvo::OnLoginAnswer, {"clientlogin", "reclientlogin", "keeplive"}},
        {"opmgr", &CTarvo::OnOpMgrMessage, {"mnotify"}},
        {"ols", &CTarvo::OnOnlineMessage, {"updateols", "regols"}},
        {"storm", nullptr, {}},  // the storage's answers, alarm notices among them
    };
    for (const SModuleReads &reads : kModules)
        if (module == reads.module)
            return Listed(reads.operations, operation) ? reads.reader : nullptr;
    // Alarm notices of any other module.
    if (operation == "pubevent" || operation == "notilyalarm") return &CTarvo::OnAlarmMessage;
    return nullptr;
}

bool CTarvo::IsAnswerOnly(const char *text, uint32_t length) {
    static const char *const kRouteMembers[] = {"module", "operation"};
    std::string_view route[2];
    return ScanTopLevelTexts(text, text + length, kRouteMembers, route, 2) &&
           !ReaderOf(route[0], route[1]);
}

namespace {

// The message as it came, on the debug channel.
void LogInbound(const SPacket &packet, const char *text, uint32_t length) {
    if (!DebugChannelOpen()) return;
    plat::LocalTime now = plat::NowLocal();
    DebugLog("Recv Message:SN = ", packet.sn, ",", " SVRID=", packet.id >> 16, ",Time:", now.hour,
             ":", now.minute, ":", now.second, std::string(text, strnlen(text, length)));
}

}  // namespace

void CTarvo::RouteMessage(const SPacket &packet, const uint8_t *payload, uint32_t length) {
    if (!payload || length == 0) return;
    const char *text = reinterpret_cast<const char *>(payload);
    // The same path whether or not the debug channel is open, which logs the text as it came.
    const bool bToWaiter = packet.sn != 0 && m_pHandlers && m_pHandlers->CallersWaiting() &&
                           IsAnswerOnly(text, length);
    if (bToWaiter) {
        LogInbound(packet, text, length);
        if (m_pHandlers->DeliverAnswerText(packet.sn, text, length)) return;
    }
    Json::Value message;
    if (!ReadInboundMessage(text, length, message, &m_InboundCodec)) return;
    if (!bToWaiter) LogInbound(packet, text, length);
    std::string module, operation;
    ReadText(message, "module", module);
    ReadText(message, "operation", operation);
    const MessageReader reader = ReaderOf(module, operation);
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
