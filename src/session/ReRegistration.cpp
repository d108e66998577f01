// Registrations sent again: all of them after a full login, and single ones a while after a
// stream handler asked for it.
#include "session/Tarvo.h"

namespace {

// Sweep passes between a request for a registration and its sending.
const uint32_t kReRegistrationDelay = 15;

CTarvo &SessionOf(void *context) { return *static_cast<CTarvo *>(context); }
int32_t RecvAlarmTask(void *context) { return SessionOf(context).SendRecvAlmMessage(); }
int32_t DevOnlineTask(void *context) { return SessionOf(context).SendDevOnlineReg(); }
int32_t GpsTask(void *context) { return SessionOf(context).SendGpsSub(); }
int32_t PushTask(void *context) { return SessionOf(context).SendPushReg(); }

}  // namespace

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
        AddDelayTask(task.operation, this, kReRegistrationDelay);
    }
}
