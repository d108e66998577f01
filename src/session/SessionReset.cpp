// The session as after loading: its first state, and again for a library initialised anew.
#include "session/Tarvo.h"

namespace {

const uint16_t kDefaultLoginPort = 7264;
const int32_t kDefaultKeepAliveSec = 10;

}  // namespace

void CTarvo::Reset() {
    ClearTasks();
    ClearBuffers();
    DropQueuedMessages();
    SetCallbackQueueLimits(0, 0);
    ForgetQueuedRegistrations();
    {
        CAutoLock guard(&m_csParam);
        m_strGateIP.clear();
        m_nGatePort = 0;
        m_strLoginIP.clear();
        m_nLoginPort = kDefaultLoginPort;
        m_strUserName.clear();
        m_strPassword.clear();
        m_pfnCallback = nullptr;
        m_nUserData = 0;
        m_nLoginStatus = LOGIN_NONE;
        m_strWebKey.clear();
        m_bHoldAlarm = false;
        m_bRedoRecvAlarm = m_bRedoDevOnline = m_bRedoGps = m_bRedoPush = false;
        m_bDevOnline = m_bGpsSub = m_bPush = false;
        m_pfnDevOnlineCB = nullptr;
        m_nDevOnlineUserData = 0;
        m_jAddrTable = Json::Value();
        m_jLoginAnswer = Json::Value();
        m_jRecvAlarmReg = Json::Value();
        m_jOffAlarmQuery = Json::Value();
        m_jGpsSub = Json::Value();
        m_jPushReg = Json::Value();
    }
    m_nConnType = 0;
    m_nSdkType = 0;
    m_nClientID = 0;
    m_nKeepAliveSec = kDefaultKeepAliveSec;
    m_nIdleSec = 0;
    m_bRecvAlarm = false;
    m_bKeepAlive = false;
    m_bFullLogin = false;
    m_bLoggedIn = false;
    m_bConnectEnabled = true;
}
