// The connect thread: connects, logs in, moves bytes and keeps the connection alive until it
// breaks, and connects again.
#include <algorithm>

#include "session/Tarvo.h"
#include "support/HostText.h"
#include "support/Log.h"

namespace {

// "conntype" that asks the balance server for the gateway before each attempt.
const int32_t kConnTypeDiscover = 1;
const uint32_t kFailuresBeforeNotice = 20;  // the notice comes with the 21st failure
const uint32_t kRetryWaitMs = 2000;
const uint32_t kReconnectWaitMs = 1000;
// Enabling wakes the thread; the wait is bounded all the same.
const uint32_t kDisabledWaitMs = 1000;
const uint32_t kSweepIntervalMs = 1000;
// Looks at the socket before the connect thread sleeps while callers wait for answers: about
// twice a loopback round trip.
const int kLooksForWaitingCallers = 100;
const uint32_t kIdleStepMs = 1000;
// Keep-alive intervals so long that the tick could not measure them are cut to this.
const uint64_t kLongestIntervalMs = 0x7FFFFFFF;
// A connection is silent for too long after this many keep-alive intervals without data.
const int64_t kSilentIntervals = 6;

// Milliseconds until a timer that fired at `last` with this period fires again (0: due).
uint32_t RemainingMs(uint32_t now, uint32_t last, uint32_t periodMs) {
    const uint32_t spent = now - last;
    return spent >= periodMs ? 0 : periodMs - spent;
}

uint32_t KeepAliveMs(int32_t seconds) {
    return uint32_t(std::min(uint64_t(std::max(seconds, 1)) * 1000, kLongestIntervalMs));
}

}  // namespace

void CTarvo::ConnectThread() {
    LogBoth(LOG_ERROR, "\r\nRun connect thread!");
    uint32_t failures = 0;
    while (!m_bStopThreads) {
        m_nState = STATE_CONNECTING;
        // A new start asked for while no connection was up is served by this attempt.
        m_bBreakLink = false;
        if (failures > kFailuresBeforeNotice) {
            PostNotice(*this, CB_DISCONNECTED);
            failures = 0;
        }
        if (!m_Login.ConnectEnabled()) {
            IdleWait(kDisabledWaitMs, &m_Login.ConnectEnabled());
            continue;
        }
        if (GetOptions().m_nConnType == kConnTypeDiscover && !DiscoverGateway()) {
            ++failures;
            IdleWait(kRetryWaitMs);
            continue;
        }
        if (!TryConnect(failures == 0)) {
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

bool CTarvo::DiscoverGateway() {
    if (!QueryBalanceServer()) return false;
    std::string host;
    uint16_t port = 0;
    GetServiceAddress(SERVICE_CLIENTGATE, host, port);
    SetGateAddress(host, port);
    return true;
}

void CTarvo::CloseSocket() {
    m_Link.CloseSocket();
    ClearTasks();
}

bool CTarvo::ConnectTo(const std::string &host, uint16_t port, SConnectFailure *pFailure) {
    SetGateAddress(host, port);
    const SSessionOptions options = GetOptions();
    plat::TlsSettings tls;
    if (options.m_bTls) {
        tls.strCaFile = options.m_strTlsCaFile;
        // The name given for the login address; a gateway the balance server named is
        // verified against its own address.
        const bool bLoginAddress = options.m_nConnType != kConnTypeDiscover &&
                                   host == options.m_strLoginIP &&
                                   port == options.m_nLoginPort;
        tls.strServerName =
            bLoginAddress && !options.m_strTlsName.empty() ? options.m_strTlsName : host;
    }
    return m_Link.ConnectTo(host, port, options.m_bTls ? &tls : nullptr,
                            [this] { return m_bStopThreads || m_bBreakLink; }, pFailure);
}

bool CTarvo::TryConnect(bool bLogFailure) {
    std::string host;
    uint16_t port;
    GetGateAddress(host, port);
    SConnectFailure failure;
    if (ConnectTo(host, port, &failure)) return true;
    // An attempt that was stopped failed at nothing.
    if (failure.strWhy.empty()) return false;
    m_Counters.CountConnectFailed(failure.nCode, failure.strWhy);
    if (!bLogFailure) return false;
    const std::string line =
        "Connect to " + HostPortText(host, port) + " failed, " + failure.strWhy;
    LogBoth(LOG_ERROR, line);
    // TLS refused by the gateway or by us is no passing trouble: the application hears it.
    if (failure.bTls) {
        Json::Value error(Json::objectValue);
        error["errorcode"] = RC_FAILED;
        error["errorcause"] = line;
        PostJsonNotice(*this, CB_LOGIN_FAILED, error);
    }
    return false;
}

void CTarvo::OnConnected() {
    // Emptied before the state admits new frames, so none of them is dropped here.
    m_Link.ClearBuffers();
    ClearTasks();
    m_Link.OpenLink();
    // Counted before it shows, so a reader that sees the state sees the count.
    m_Counters.CountConnectMade();
    m_nState = STATE_CONNECTED;
    SendLogin();
    LogBoth(LOG_ERROR, "Connection OK!");
    PostNotice(*this, CB_CONNECTED);
}

void CTarvo::RunConnection() {
    StartLinkClocks();
    while (!m_bStopThreads) {
        // Writability is asked for only while bytes wait: a writable socket is always ready.
        // Readability only while the callback queue can take more: past its bounds, its
        // overflow takes the messages for callbacks, so answers to waiting callers are still
        // read.
        const bool bRead = CallbackQueueHasRoom();
        // A caller blocked on an answer looks for it itself; a few looks here before sleeping
        // spare the answer the connect thread's wake-up.
        const int looks =
            m_pHandlers && m_pHandlers->CallersWaiting() ? kLooksForWaitingCallers : 0;
        const int ready = m_Link.WaitSocket(bRead, m_Link.HasBytesToSend(), true,
                                            NextLinkTimerMs() * 1000, &m_bStopThreads, looks);
        if (m_bStopThreads) return;
        bool bBroken = !RunLinkTimers(bRead) || ready < 0 || m_bBreakLink;
        if (!bBroken && (ready & 1)) {
            bool bReceived = false;
            bBroken = !m_Link.RecvStep(bReceived, [this] { return CallbackQueueHasRoom(); });
            if (bReceived) m_Login.EndSilence();
        }
        if (!bBroken) {
            ScheduleReRegistrations();
            bBroken = !m_Link.SendStep();
        }
        if (bBroken) return;
    }
}

void CTarvo::OnBroken() {
    LogBoth(LOG_ERROR, "Connection breaken!");
    m_Counters.CountConnectLost();
    // No frame is taken for a connection that is gone.
    m_nState = STATE_CONNECTING;
    CloseSocket();
    ResetLinkFlags();
    if (!m_bStopThreads) PostNotice(*this, CB_DISCONNECTED);
}

void CTarvo::ResetLinkFlags() {
    m_Login.EndConnection();
}

void CTarvo::StartLinkClocks() {
    const uint32_t now = GetTick();
    m_dwSweepTick = now;
    m_dwKeepAliveTick = now;
    m_dwIdleTick = now;
}

uint32_t CTarvo::NextLinkTimerMs() const {
    const uint32_t now = GetTick();
    const uint32_t next =
        std::min({RemainingMs(now, m_dwSweepTick, kSweepIntervalMs),
                  RemainingMs(now, m_dwIdleTick, kIdleStepMs),
                  RemainingMs(now, m_dwKeepAliveTick, KeepAliveMs(m_Login.KeepAliveSec()))});
    return std::max(next, 1u);
}

bool CTarvo::RunLinkTimers(bool bReading) {
    const uint32_t now = GetTick();
    const int32_t keepAliveSec = m_Login.KeepAliveSec();
    if (RemainingMs(now, m_dwKeepAliveTick, KeepAliveMs(keepAliveSec)) == 0) {
        m_dwKeepAliveTick = now;
        KeepAlive();
    }
    // One second per step however late the wake-up: a stalled thread has not looked at the
    // socket meanwhile, so its data may well be waiting there.
    if (RemainingMs(now, m_dwIdleTick, kIdleStepMs) == 0) {
        m_dwIdleTick = now;
        if (bReading &&
            int64_t(m_Login.CountSilentSecond()) >= int64_t(keepAliveSec) * kSilentIntervals) {
            LogBoth(LOG_ERROR, "too long time no data! will close socket!");
            return false;
        }
    }
    if (RemainingMs(now, m_dwSweepTick, kSweepIntervalMs) == 0) {
        m_dwSweepTick = now;
        SweepTasks();
    }
    return true;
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
