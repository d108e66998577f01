// The application's registrations as the session sends them on its own: all of them again
// after a full login, single ones a while after a stream handler asked for it (as delayed
// tasks), and the device-online commands. Each sender reads its stored message and queues it
// under the registration lock, so a command's newer one cannot come in between.
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "support/Secrets.h"
#include "support/Text.h"

namespace {

// Sweep passes between a request for a registration and its sending.
const uint32_t kReRegistrationDelay = 15;

// The context is the `this` that ScheduleReRegistrations gives to AddDelayTask, so the session
// must outlive its queued tasks.
CTarvo &SessionOf(void *context) { return *static_cast<CTarvo *>(context); }
int32_t RecvAlarmTask(void *context) { return SessionOf(context).SendRecvAlmMessage(); }
int32_t DevOnlineTask(void *context) { return SessionOf(context).SendDevOnlineReg(); }
int32_t GpsTask(void *context) { return SessionOf(context).SendGpsSub(); }
int32_t PushTask(void *context) { return SessionOf(context).SendPushReg(); }

// With "regols" and bRegister true the parameter holds "iszip" 1 and the user; an unregistration
// carries the user only. The name is converted to UTF-8 before it goes into the JSON.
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

// The lock is held across all four sends, so no command's step falls between them. Each sender
// takes it again on the same thread, so it has to stay a lock that its holder can re-enter.
void CTarvo::ReplayRegistrations() {
    CAutoLock step(&m_Registrations.StepLock());
    if (m_Registrations.NeedsReplay(REDO_RECV_ALARM)) SendRecvAlmMessage();
    if (m_Registrations.NeedsReplay(REDO_DEV_ONLINE)) SendDevOnlineReg();
    if (m_Registrations.NeedsReplay(REDO_GPS)) SendGpsSub();
    if (m_Registrations.NeedsReplay(REDO_PUSH)) SendPushReg();
}

int32_t CTarvo::RunRegistrationStep(ERedoMark registration, bool bRegister,
                                    const std::function<int32_t()> &step) {
    return m_Registrations.RunStep(registration, bRegister, step);
}

void CTarvo::ScheduleReRegistrations() {
    // Returning before any mark is taken leaves the marks for a later pass, once the session is
    // logged in.
    if (!m_Login.IsLoggedIn()) return;
    static const struct {
        ERedoMark mark;
        TaskOperation operation;
    } kTasks[] = {{REDO_RECV_ALARM, &RecvAlarmTask},
                  {REDO_DEV_ONLINE, &DevOnlineTask},
                  {REDO_GPS, &GpsTask},
                  {REDO_PUSH, &PushTask}};
    for (const auto &task : kTasks) {
        if (!m_Registrations.TakeRedoMark(task.mark)) continue;
        // Alarm receiving that was switched off meanwhile is not registered again.
        if (task.mark == REDO_RECV_ALARM && !m_Registrations.IsRecvAlarm()) continue;
        // The task carries no message: its sender reads the stored one when it runs, so a
        // registration changed during the delay goes out in its newer form.
        AddDelayTask(task.operation, this, kReRegistrationDelay);
    }
}

// Sends two requests, the alarm registration and then the stored query for offline alarms. The
// result does not tell of the registration, whose failure is kept as a redo mark for
// ScheduleReRegistrations to pick up.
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
    // The stored query has two uses: its "saveparam" goes to the handler as the command, with
    // callback and time-out, while the gateway gets only the text that ServerTextOf makes of it.
    result = SendSessionRequest(SESSION_OFFLINE_ALARMS, MemberOf(query, "saveparam"), SVRTYPE_AS,
                                ServerTextOf(query));
    if (result != RC_OK) DebugLog("SendQueryOffAlmMessage failed when reconnect!", result);
    return result;
}

// Has no stored message to read: the text is built at each send from the user name then in the
// options.
int32_t CTarvo::SendDevOnlineReg() {
    CAutoLock step(&m_Registrations.StepLock());
    return SendSessionRequest(SESSION_DEV_ONLINE, Json::Value(), SVRTYPE_OS,
                              DevOnlineText("regols", GetUserName(), true));
}

// Goes out under a new SN with no handler opened for it, so nothing here waits for an answer. It
// takes no lock itself; StopDevOnline calls it inside a registration step.
int32_t CTarvo::SendDevOnlineUnreg() {
    return SendJsonPacket(SVRTYPE_OS, 0, DevOnlineText("unregols", GetUserName(), false));
}

int32_t CTarvo::SendGpsSub() {
    CAutoLock step(&m_Registrations.StepLock());
    const int32_t result = SendSessionRequest(SESSION_GPS, Json::Value(), SVRTYPE_AS,
                                              WriteCompactJson(m_Registrations.GetGpsSub()));
    // RC_NO_MEMORY, given when no handler or frame could be made, goes back to the caller without
    // a mark. Any other failure is marked for a later send and reported as RC_OK: a send while
    // still connecting gives RC_CONNECTING, sets REDO_GPS and returns RC_OK.
    if (result == RC_NO_MEMORY) return result;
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
        // Stored before the send, so the callback is in place when the first notice arrives.
        m_Registrations.SetDevOnline(true, callback, userData);
        return SendDevOnlineReg();
    });
}

int32_t CTarvo::StopDevOnline() {
    return RunRegistrationStep(REDO_DEV_ONLINE, false, [&] {
        // Switched off before the send and whatever its result: a failed unregistration does not
        // bring the callback back.
        m_Registrations.SetDevOnline(false, nullptr, 0);
        return SendDevOnlineUnreg();
    });
}
