// The connect thread: connects, moves bytes until the connection breaks, and connects again.
#include "session/Tarvo.h"
#include "support/Log.h"

namespace {

const uint32_t kFailuresBeforeNotice = 20;  // the notice comes with the 21st failure
const uint32_t kRetryWaitMs = 2000;
const uint32_t kReconnectWaitMs = 1000;
// Enabling wakes the thread; the wait is bounded all the same.
const uint32_t kDisabledWaitMs = 1000;
const uint32_t kSweepIntervalMs = 1000;

}  // namespace

void CTarvo::ConnectThread() {
    LogBoth(LOG_ERROR, "\r\nRun connect thread!");
    uint32_t failures = 0;
    while (!m_bStopThreads) {
        m_nState = STATE_CONNECTING;
        // A new start asked for while no connection was up is served by this attempt.
        m_bBreakLink = false;
        if (failures > kFailuresBeforeNotice) {
            PostNotice(CB_DISCONNECTED);
            failures = 0;
        }
        if (!m_bConnectEnabled) {
            IdleWait(kDisabledWaitMs, &m_bConnectEnabled);
            continue;
        }
        if (!TryConnect()) {
            ++failures;
            if (m_bStopThreads) break;
            IdleWait(kRetryWaitMs);
            continue;
        }
        failures = 0;
        if (m_bStopThreads) break;

        OnConnected();
        RunConnection();
        if (m_bStopThreads) break;
        OnBroken();
        IdleWait(kReconnectWaitMs);
    }
}

bool CTarvo::TryConnect() {
    std::string host;
    uint16_t port;
    GetGateAddress(host, port);
    return ConnectTo(host, port);
}

void CTarvo::OnConnected() {
    // Emptied before the state admits new frames, so none of them is dropped here.
    ClearBuffers();
    ClearTasks();
    m_nState = STATE_CONNECTED;
    LogBoth(LOG_ERROR, "Connection OK!");
    PostNotice(CB_CONNECTED);
}

void CTarvo::RunConnection() {
    StartLinkClocks();
    while (!m_bStopThreads) {
        bool bQueued;
        {
            CAutoLock guard(&m_csBuffer);
            bQueued = m_SendBuf.Readable() != 0;
        }
        // Writability is asked for only while bytes wait: a writable socket is always ready.
        const int ready =
            WaitSocket(true, bQueued, true, NextLinkTimerMs() * 1000, &m_bStopThreads);
        if (m_bStopThreads) return;
        RunLinkTimers();
        bool bBroken = ready < 0 || m_bBreakLink;
        if (!bBroken && (ready & 1)) bBroken = !RecvStep();
        if (!bBroken) bBroken = !SendStep();
        if (bBroken) return;
    }
}

void CTarvo::OnBroken() {
    LogBoth(LOG_ERROR, "Connection breaken!");
    // No frame is taken for a connection that is gone.
    m_nState = STATE_CONNECTING;
    CloseSocket();
    ResetLinkFlags();
    if (!m_bStopThreads) PostNotice(CB_DISCONNECTED);
}

void CTarvo::ResetLinkFlags() {
    m_bKeepAlive = false;
    m_bLoggedIn = false;
}

void CTarvo::StartLinkClocks() { m_dwSweepTick = GetTick(); }

uint32_t CTarvo::NextLinkTimerMs() const {
    const uint32_t spent = GetTick() - m_dwSweepTick;
    return spent >= kSweepIntervalMs ? 1 : kSweepIntervalMs - spent;
}

void CTarvo::RunLinkTimers() {
    const uint32_t now = GetTick();
    if (now - m_dwSweepTick >= kSweepIntervalMs) {
        m_dwSweepTick = now;
        SweepTasks();
    }
}

void CTarvo::IdleWait(uint32_t ms, const std::atomic<bool> *pEndWhenSet) {
    const uint32_t start = GetTick();
    for (;;) {
        if (m_bStopThreads || (pEndWhenSet && pEndWhenSet->load())) return;
        const uint32_t spent = GetTick() - start;
        if (spent >= ms) return;
        unsigned ready = 0;
        plat::SocketPoll(plat::kInvalidSocket, 0, &m_Wake, int32_t(ms - spent), ready);
        if (ready & plat::POLL_WOKEN) m_Wake.Drain();
    }
}

void CTarvo::PostNotice(int32_t kind) {
    TARVO_CALLBACK callback;
    uintptr_t userData;
    GetDefaultCallback(callback, userData);
    PostCallback(callback, userData, kind, nullptr, 0);
}
