// The session as after loading: its first state, and again for a library initialised anew.
#include "session/Tarvo.h"

namespace {

const int32_t kDefaultKeepAliveSec = 10;

}  // namespace

void CTarvo::Reset() {
    ClearTasks();
    m_Link.ClearBuffers();
    m_Callbacks.DropAll();
    SetCallbackQueueLimits(0, 0);
    m_Registrations.Reset();
    m_Counters.Reset();
    SetOptions(SSessionOptions());
    m_Login.Reset();
    m_Callbacks.SetAlarmHold(false);
    m_nClientID = 0;
    m_nKeepAliveSec = kDefaultKeepAliveSec;
    m_nIdleSec = 0;
    m_bKeepAlive = false;
    m_bFullLogin = false;
    m_bLoggedIn = false;
}
