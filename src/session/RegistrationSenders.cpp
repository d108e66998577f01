// The application's registrations as the session sends them on its own: after a login, when
// a stream handler asks for it, and for the device-online commands. Each reads its stored
// message and queues it under the registration lock, so a command's newer one cannot come
// in between.
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "support/Secrets.h"
#include "support/Text.h"

namespace {

// Only a registration carries "iszip"; the unregistering message names just the user.
std::string DevOnlineText(const char *operation, const std::string &user, bool bRegister) {
    Json::Value message(Json::objectValue);
    message["module"] = "ols";
    message["operation"] = operation;
    Json::Value &parameter = message["parameter"];
    if (bRegister) parameter["iszip"] = 1;
    parameter["userid"] = AnsiToUtf8String(user);
    return WriteCompactJson(message);
}

}  // namespace

int32_t CTarvo::SendRecvAlmMessage() {
    CAutoLock step(&m_Registrations.StepLock());
    DebugLog("ReConn send recv alarm message!");
    const std::string text = WriteCompactJson(m_Registrations.GetRecvAlarmReg());
    int32_t result = SendSessionRequest(SESSION_RECV_ALARM, Json::Value(), SVRTYPE_AS, text);
    if (result != RC_OK) {
        SetRedoMark(REDO_RECV_ALARM);
        LogBoth(LOG_INFO, "SendRecvAlmMessage failed when reconnect!" + std::to_string(result));
    } else {
        LogBoth(LOG_INFO, "SendRecvAlam:" + MaskedJsonText(text));
    }

    const Json::Value query = m_Registrations.GetOffAlarmQuery();
    if (query.isNull()) return RC_FAILED;
    result = SendSessionRequest(SESSION_OFFLINE_ALARMS, MemberOf(query, "saveparam"), SVRTYPE_AS,
                                ServerTextOf(query));
    if (result != RC_OK) DebugLog("SendQueryOffAlmMessage failed when reconnect!", result);
    return result;
}

// A failure sets no redo mark here; the result goes back to the caller, and RunStep uses it to
// decide whether the registration counts as queued.
int32_t CTarvo::SendDevOnlineReg() {
    CAutoLock step(&m_Registrations.StepLock());
    return SendSessionRequest(SESSION_DEV_ONLINE, Json::Value(), SVRTYPE_OS,
                              DevOnlineText("regols", GetUserName(), true));
}

// Takes no step lock itself; StopDevOnline calls it inside a registration step, which holds the
// lock.
int32_t CTarvo::SendDevOnlineUnreg() {
    return SendJsonPacket(SVRTYPE_OS, 0, DevOnlineText("unregols", GetUserName(), false));
}

int32_t CTarvo::SendGpsSub() {
    CAutoLock step(&m_Registrations.StepLock());
    const int32_t result = SendSessionRequest(SESSION_GPS, Json::Value(), SVRTYPE_AS,
                                              WriteCompactJson(m_Registrations.GetGpsSub()));
    if (result == RC_NO_MEMORY) return result;
    // The mark takes over the retry, so the caller is told RC_OK. Only RC_NO_MEMORY is passed on,
    // and that leaves no mark.
    if (result != RC_OK) SetRedoMark(REDO_GPS);
    return RC_OK;
}

int32_t CTarvo::SendPushReg() {
    CAutoLock step(&m_Registrations.StepLock());
    return SendSessionRequest(SESSION_PUSH, Json::Value(), SVRTYPE_AS,
                              WriteCompactJson(m_Registrations.GetPushReg()));
}

int32_t CTarvo::StartDevOnline(TARVO_CALLBACK callback, uintptr_t userData) {
    return RunRegistrationStep(REDO_DEV_ONLINE, true, [&] {
        // Stored before the request is queued, because OnOnlineMessage drops notices while the
        // flag is off and a quick answer would be lost. If the sending fails, the flag stays on
        // and the registration is not counted as queued, so the next replay sends it.
        m_Registrations.SetDevOnline(true, callback, userData);
        return SendDevOnlineReg();
    });
}

int32_t CTarvo::StopDevOnline() {
    return RunRegistrationStep(REDO_DEV_ONLINE, false, [&] {
        // Switched off first, so notices still arriving are dropped and a later replay leaves this
        // registration out.
        m_Registrations.SetDevOnline(false, nullptr, 0);
        return SendDevOnlineUnreg();
    });
}
