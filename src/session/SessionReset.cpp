// The session as after loading: its first state, and again for a library initialised anew.
#include "session/Tarvo.h"

void CTarvo::Reset() {
    ClearTasks();
    ClearBuffers();
    m_Callbacks.DropAll();
    SetCallbackQueueLimits(0, 0);
    m_Registrations.Reset();
    m_Counters.Reset();
    SetOptions(SSessionOptions());
    m_Login.Reset();
    m_Callbacks.SetAlarmHold(false);
}
