// The session's life: made, reset, started and stopped; and each frame's way to its router.
#include "session/Tarvo.h"

CTarvo::CTarvo()
    : m_pHandlers(nullptr), m_Callbacks(m_Wake),
      m_Inbound(*this, m_Login, m_Registrations, m_Counters), m_bStopThreads(false),
      m_Link({m_Wake, m_bStopThreads, m_Counters, &CTarvo::RouteFrame, this}),
      m_hConnectThread(nullptr), m_nState(STATE_IDLE), m_bBreakLink(false), m_dwSweepTick(0),
      m_dwKeepAliveTick(0), m_dwIdleTick(0) {
    Reset();
}

CTarvo::~CTarvo() {
    Shutdown();
    m_Callbacks.DropAll();
}

// The session as after loading: its first state, and again for a library initialised anew.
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
}

void CTarvo::Shutdown() {
    m_Link.SetQuiet();
    Stop();
}

void CTarvo::Start() {
    CAutoLock life(&m_csLife);
    m_Login.SetFullLogin(true);
    if (m_hConnectThread) {
        // The connect thread owns the socket while it runs: it closes it itself.
        m_bBreakLink = true;
        m_Wake.Signal();
    } else {
        CloseSocket();
    }
    m_bStopThreads = false;
    TARVO_CALLBACK callback;
    uintptr_t userData;
    GetDefaultCallback(callback, userData);
    m_Callbacks.StartThread(callback, userData);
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
    m_Callbacks.AskStop();
    if (m_hConnectThread) {
        WaitForThread(m_hConnectThread, WAIT_FOREVER);
        CloseThreadHandle(m_hConnectThread);
        m_hConnectThread = nullptr;
    }
    // Closed once the connect thread has ended: no other thread touches the socket now.
    CloseSocket();
    m_Callbacks.StopThread();
    m_bBreakLink = false;
    m_nState = STATE_IDLE;
    SetLoginStatus(LOGIN_NONE);
    m_Login.EndConnection();
    m_Login.CountStop();
    m_Registrations.SetRecvAlarm(false);
}

unsigned CTarvo::ConnectThreadProc(void *arg) {
    CTarvo *self = static_cast<CTarvo *>(arg);
    RunThreadWork("connect", [self] { self->ConnectThread(); });
    return 0;
}

void CTarvo::RouteFrame(void *context, const SPacket &packet, const uint8_t *payload,
                        uint32_t length) {
    static_cast<CTarvo *>(context)->m_Inbound.Route(packet, payload, length);
}
