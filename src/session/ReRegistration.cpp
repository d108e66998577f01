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
    if (m_bRecvAlarm) SendRecvAlmMessage();
    if (IsDevOnline()) SendDevOnlineReg();
    if (IsGpsSubActive()) SendGpsSub();
    if (IsPushActive()) SendPushReg();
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
