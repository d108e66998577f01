#include "session/Tarvo.h"

namespace {
const uint16_t kDefaultLoginPort = 7264;
const int32_t kDefaultKeepAliveSec = 10;
}  // namespace

CTarvo::CTarvo()
    : m_hSocket(plat::kInvalidSocket), m_nGatePort(0), m_nLoginPort(kDefaultLoginPort),
      m_nConnType(0), m_bStopThreads(false), m_pfnCallback(nullptr), m_nUserData(0),
      m_hConnectThread(nullptr), m_hCallbackThread(nullptr), m_nClientID(0),
      m_nState(STATE_IDLE), m_nLoginStatus(LOGIN_NONE), m_nKeepAliveSec(kDefaultKeepAliveSec),
      m_nIdleSec(0), m_bRecvAlarm(false), m_bKeepAlive(false), m_bFullLogin(false),
      m_bLoggedIn(false), m_bConnectEnabled(true), m_bHoldAlarm(false), m_bRedoRecvAlarm(false),
      m_bRedoDevOnline(false), m_bRedoGps(false), m_bRedoPush(false), m_bDevOnline(false),
      m_bGpsSub(false), m_bPush(false), m_pfnDevOnlineCB(nullptr), m_nDevOnlineUserData(0),
      m_bDestroying(false), m_nSdkType(0), m_bBreakLink(false), m_dwSweepTick(0),
      m_dwKeepAliveTick(0), m_dwIdleTick(0) {
    m_ReadBlock.Reserve(READ_BLOCK_SIZE);
}

CTarvo::~CTarvo() {
    Shutdown();
    DropQueuedMessages();
}

void CTarvo::Shutdown() {
    m_bDestroying = true;
    Stop();
}

void CTarvo::Start() {
    CAutoLock life(&m_csLife);
    m_bFullLogin = true;
    if (m_hConnectThread) {
        // The connect thread owns the socket while it runs: it closes it itself.
        m_bBreakLink = true;
        m_Wake.Signal();
    } else {
        CloseSocket();
    }
    m_bStopThreads = false;
    if (!m_hCallbackThread) m_hCallbackThread = StartThread(&CTarvo::CallbackThreadProc, this);
    if (!m_hConnectThread) {
        // Connecting from here on, not only once the new thread has run.
        m_nState = STATE_CONNECTING;
        m_hConnectThread = StartThread(&CTarvo::ConnectThreadProc, this);
    }
}

void CTarvo::Stop() {
    CAutoLock life(&m_csLife);
    m_bStopThreads = true;
    m_Wake.Signal();
    {
        CAutoLock guard(&m_csCallback);
        m_condCallback.Broadcast();
    }
    if (m_hConnectThread) {
        WaitForThread(m_hConnectThread, WAIT_FOREVER);
        CloseThreadHandle(m_hConnectThread);
        m_hConnectThread = nullptr;
    }
    // Closed once the connect thread has ended: no other thread touches the socket now.
    CloseSocket();
    if (m_hCallbackThread) {
        WaitForThread(m_hCallbackThread, WAIT_FOREVER);
        CloseThreadHandle(m_hCallbackThread);
        m_hCallbackThread = nullptr;
    }
    m_bBreakLink = false;
    m_nState = STATE_IDLE;
    SetLoginStatus(LOGIN_NONE);
    m_bRecvAlarm = false;
}

unsigned CTarvo::ConnectThreadProc(void *arg) {
    static_cast<CTarvo *>(arg)->ConnectThread();
    return 0;
}

unsigned CTarvo::CallbackThreadProc(void *arg) {
    static_cast<CTarvo *>(arg)->CallbackThread();
    return 0;
}
