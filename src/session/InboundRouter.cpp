#include "session/InboundRouter.h"

#include <array>
#include <cstring>

#include "support/JsonScan.h"
#include "support/Log.h"

namespace {

// The only content format of pushed records and device-online notices that is understood.
const int32_t kPlainFormat = 1;
const int32_t kOnline = 1;
const int32_t kDefaultKeepLive = 10;
// A relogin refused with this code is followed by a full login on the same connection.
const int32_t kReloginNeedsFullLogin = 600;

bool Listed(const std::array<const char *, 5> &operations, std::string_view operation) {
    for (const char *listed : operations)
        if (listed && operation == listed) return true;
    return false;
}

// The message as it came, on the debug channel.
void LogInbound(const SPacket &packet, const char *text, uint32_t length) {
    if (!DebugChannelOpen()) return;
    plat::LocalTime now = plat::NowLocal();
    DebugLog("Recv Message:SN = ", packet.sn, ",", " SVRID=", packet.id >> 16, ",Time:", now.hour,
             ":", now.minute, ":", now.second, std::string(text, strnlen(text, length)));
}

// A notice without statuses lists devices that are all online.
void FillMissingStatus(Json::Value &data) {
    if (!data.isObject() || !MemberOf(data, "status").isNull()) return;
    Json::Value status(Json::arrayValue);
    const Json::Value &devices = MemberOf(data, "terid");
    if (devices.isArray())
        for (Json::ArrayIndex i = 0; i < devices.size(); ++i) status.append(kOnline);
    data["status"] = status;
}

int32_t LoginErrorOf(const Json::Value &response) {
    int32_t error = 0;
    ReadInt(response, "errorcode", error);
    return error;
}

}  // namespace

bool ReadInboundMessage(const char *text, uint32_t length, Json::Value &message,
                        CJsonCodec *codec) {
    std::string errors;
    const bool bParsed = codec ? codec->Parse(text, text + length, message, &errors)
                               : ParseJson(text, text + length, message, &errors);
    if (!bParsed)
        DebugLog("Error parse json:", errors, std::string(text, strnlen(text, length)));
    return bParsed;
}

CInboundRouter::CInboundRouter(IInboundSession &session, CLoginState &login,
                               CRegistrations &registrations, CSessionCounters &counters)
    : m_Session(session), m_Login(login), m_Registrations(registrations), m_Counters(counters) {}

CInboundRouter::MessageReader CInboundRouter::ReaderOf(std::string_view module,
                                                       std::string_view operation) {
    // The messages of a module that the session reads itself, after their handlers; its other
    // messages concern their handlers only.
    struct SModuleReads {
        const char *module;
        MessageReader reader;
        std::array<const char *, 5> operations;  // null after the last
    };
    static const SModuleReads kModules[] = {
        {"alarmpub", &CInboundRouter::OnAlarmMessage,
         {"pubevent", "pa", "notilyalarm", "subgps", "regalarm"}},
        {"ap", &CInboundRouter::OnAlarmMessage,
         {"pubevent", "pa", "notilyalarm", "subgps", "regalarm"}},
        {"cmanm", &CInboundRouter::OnLoginAnswer, {"clientlogin", "reclientlogin", "keeplive"}},
        {"opmgr", &CInboundRouter::OnOpMgrMessage, {"mnotify"}},
        {"ols", &CInboundRouter::OnOnlineMessage, {"updateols", "regols"}},
        {"storm", nullptr, {}},  // the storage's answers, alarm notices among them
    };
    for (const SModuleReads &reads : kModules)
        if (module == reads.module)
            return Listed(reads.operations, operation) ? reads.reader : nullptr;
    // Alarm notices of any other module.
    if (operation == "pubevent" || operation == "notilyalarm")
        return &CInboundRouter::OnAlarmMessage;
    return nullptr;
}

bool CInboundRouter::IsAnswerOnly(const char *text, uint32_t length) {
    static const char *const kRouteMembers[] = {"module", "operation"};
    std::string_view route[2];
    return ScanTopLevelTexts(text, text + length, kRouteMembers, route, 2) &&
           !ReaderOf(route[0], route[1]);
}

void CInboundRouter::Route(const SPacket &packet, const uint8_t *payload, uint32_t length) {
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
    if (!ReadInboundMessage(text, length, message, &m_Codec)) return;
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
    if (reader) (this->*reader)(message);
}

void CInboundRouter::OnOpMgrMessage(const Json::Value &message) {
    std::string operation;
    ReadText(message, "operation", operation);
    if (operation == "mnotify")
        PostJsonNotice(m_Session, CB_OPERATOR_NOTICE, MemberOf(message, "parameter"));
}

void CInboundRouter::OnAlarmMessage(const Json::Value &message) {
    std::string operation;
    ReadText(message, "operation", operation);
    int32_t error = 0;
    ReadInt(MemberOf(message, "response"), "errorcode", error);

    if (operation == "pubevent" || operation == "pa") {
        TARVO_CALLBACK callback;
        uintptr_t userData;
        m_Session.GetDefaultCallback(callback, userData);
        if (!callback) return;
        const Json::Value &parameter = MemberOf(message, "parameter");
        const Json::Value &records = MemberOf(parameter, "d");
        int32_t format = 0;
        ReadInt(parameter, "z", format);
        if (format != kPlainFormat) {
            DebugLog("Recv alarm message ,zip format no support ", format);
            return;
        }
        if (!records.isArray() || records.empty()) return;
        int32_t recordClass = 0;
        ReadInt(records[0], "y", recordClass);
        PostTextCallback(m_Session, callback, userData,
                         recordClass == 0 ? CB_ALARM_CLASS0 : CB_ALARM,
                         m_Codec.WriteCompact(records));
    } else if (operation == "notilyalarm") {
        PostJsonNotice(m_Session, CB_ALARM_NOTICE, MemberOf(message, "response"));
    } else if (operation == "subgps") {
        if (error != 0) m_Registrations.SetRedoMark(REDO_GPS);
    } else if (operation == "regalarm") {
        if (error != 0) m_Registrations.SetRedoMark(REDO_RECV_ALARM);
        LogBoth(LOG_INFO, "Recv :" + WriteCompactJson(message));
    }
}

void CInboundRouter::OnOnlineMessage(const Json::Value &message) {
    std::string operation;
    ReadText(message, "operation", operation);
    if (operation != "updateols" && operation != "regols") return;
    const Json::Value &response = MemberOf(message, "response");
    int32_t error = 0;
    ReadInt(response, "errorcode", error);
    if (error != 0) {
        DebugLog("GetDevOnline failed! server error code=", error);
        return;
    }
    if (!m_Registrations.IsDevOnline()) return;
    int32_t format = 0;
    ReadInt(response, "z", format);
    if (format != kPlainFormat) {
        DebugLog("device online message,No support format ziptype:", format);
        return;
    }
    Json::Value data = MemberOf(response, "data");
    FillMissingStatus(data);
    TARVO_CALLBACK callback;
    uintptr_t userData;
    // The device-online callback, or the default one when none is set.
    if (!m_Registrations.GetDevOnlineCallback(callback, userData))
        m_Session.GetDefaultCallback(callback, userData);
    PostJsonCallback(m_Session, callback, userData, CB_DEV_ONLINE, data);
}

void CInboundRouter::OnLoginAnswer(const Json::Value &message) {
    std::string operation;
    ReadText(message, "operation", operation);
    const Json::Value &response = MemberOf(message, "response");
    if (operation == "clientlogin")
        OnFullLoginAnswer(response);
    else if (operation == "reclientlogin")
        OnReloginAnswer(response);
    else if (operation == "keeplive")
        m_Login.EndSilence();
}

void CInboundRouter::OnFullLoginAnswer(const Json::Value &response) {
    uint32_t clientId = 0;
    ReadUInt(response, "clientid", clientId);
    int32_t keepLive = kDefaultKeepLive;
    ReadInt(response, "keeplive", keepLive);
    const int32_t error = LoginErrorOf(response);

    if (clientId != 0 && error == 0) m_Login.SetClientID(clientId);
    m_Login.SetKeepLive(keepLive);
    m_Login.SetLoggedIn(error == 0);
    // The flags change before the outcome shows: a "loginserver" that follows the outcome
    // sets them again, and must not be undone by this answer. So does the replay: a
    // registration that the application makes once it sees the login accepted goes after it.
    CountLoginAnswer(false, error, response);
    if (error != 0) {
        // The connection stays until the silence check ends it; no attempt follows. Both
        // change under the login lock, against a "loginserver" enabling attempts meanwhile.
        m_Login.Refuse(response);
    } else {
        m_Login.SetFullLogin(false);
        m_Session.ReplayRegistrations();
        m_Login.SetOutcome(response, LOGIN_OK);
    }
    LogBoth(LOG_ERROR, std::string("login ") + (error != 0 ? "FAILED" : "OK!") +
                           " ClientID=" + std::to_string(clientId));
    if (error == 0) m_Login.SetKeepAlive(true);
    PostJsonNotice(m_Session, error == 0 ? CB_LOGIN_OK : CB_LOGIN_FAILED, response);
}

void CInboundRouter::OnReloginAnswer(const Json::Value &response) {
    const int32_t error = LoginErrorOf(response);
    CountLoginAnswer(true, error, response);
    m_Login.SetLoggedIn(error == 0);
    if (error == 0) {
        m_Login.SetStatus(LOGIN_OK);
        m_Login.SetKeepAlive(true);
    } else if (error == kReloginNeedsFullLogin) {
        m_Session.SendLoginMessage(true);
        m_Login.SetKeepAlive(true);
        m_Login.SetFullLogin(true);
        LogBoth(LOG_ERROR, "Relogin failed!600");
    } else {
        m_Login.SetFullLogin(true);
    }
}

void CInboundRouter::CountLoginAnswer(bool bRelogin, int32_t error, const Json::Value &response) {
    if (error == 0) {
        m_Counters.CountLoginAccepted(bRelogin);
        return;
    }
    // A refusal may repeat what was sent: the password is masked in what is kept of it.
    std::string user, password;
    m_Session.GetCredentials(user, password);
    m_Counters.CountLoginRefused(bRelogin, error, response, password);
}

