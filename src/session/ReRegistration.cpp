// Registrations sent again: all of them after a full login, and single ones a while after a
// stream handler asked for it.
#include "session/Tarvo.h"

namespace {

// Sweep passes between a request for a registration and its sending.
const uint32_t kReRegistrationDelay = 15;

int32_t RecvAlarmTask(CTarvo *session) { return session->SendRecvAlmMessage(); }
int32_t DevOnlineTask(CTarvo *session) { return session->SendDevOnlineReg(); }
int32_t GpsTask(CTarvo *session) { return session->SendGpsSub(); }
int32_t PushTask(CTarvo *session) { return session->SendPushReg(); }

}  // namespace

void CTarvo::ReplayRegistrations() {
    CAutoLock guard(&m_csRegistration);
    if (m_bRecvAlarm && !m_bQueuedSinceLogin[REDO_RECV_ALARM]) SendRecvAlmMessage();
    if (IsDevOnline() && !m_bQueuedSinceLogin[REDO_DEV_ONLINE]) SendDevOnlineReg();
    if (IsGpsSubActive() && !m_bQueuedSinceLogin[REDO_GPS]) SendGpsSub();
    if (IsPushActive() && !m_bQueuedSinceLogin[REDO_PUSH]) SendPushReg();
}

int32_t CTarvo::RunRegistrationStep(ERedoMark registration, bool bRegister,
                                    const std::function<int32_t()> &step) {
    CAutoLock guard(&m_csRegistration);
    const int32_t result = step();
    m_bQueuedSinceLogin[registration] = bRegister && result == RC_OK;
    return result;
}

void CTarvo::ScheduleReRegistrations() {
    if (!m_bLoggedIn) return;
    static const struct {
        ERedoMark mark;
        TaskOperation operation;
    } kTasks[] = {{REDO_RECV_ALARM, &RecvAlarmTask},
                  {REDO_DEV_ONLINE, &DevOnlineTask},
                  {REDO_GPS, &GpsTask},
                  {REDO_PUSH, &PushTask}};
    for (const auto &task : kTasks) {
        if (!ReadRedoMark(task.mark)) continue;
        WriteRedoMark(task.mark, false);
        // Alarm receiving that was switched off meanwhile is not registered again.
        if (task.mark == REDO_RECV_ALARM && !m_bRecvAlarm) continue;
        AddDelayTask(task.operation, this, kReRegistrationDelay);
    }
}

void CTarvo::ForgetQueuedRegistrations() {
    CAutoLock guard(&m_csRegistration);
    for (bool &bQueued : m_bQueuedSinceLogin) bQueued = false;
}
