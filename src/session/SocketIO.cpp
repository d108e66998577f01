// The session's socket: connect, wait, read and write, on the connect thread.
#include <string>

#include "session/FrameDrain.h"
#include "session/Tarvo.h"
#include "support/Log.h"
#include "support/SocketConnect.h"

namespace {

const uint32_t kConnectWaitMs = 8000;

void LogSocketError(const char *what, int err) {
    LogBoth(LOG_ERROR, std::string(what) + std::to_string(err));
}

// "error=" and the platform's own socket error number, then its text.
std::string SocketError(int err) {
    const std::string text = plat::SocketErrorText(err);
    return "error=" + std::to_string(err) + (text.empty() ? "" : " (" + text + ")");
}

std::string ConnectFailure(EConnectResult result, int err) {
    switch (result) {
    case CONNECT_BAD_HOST:
        return "no host name or address";
    case CONNECT_UNRESOLVED:
        // Not a socket error: the resolver's own code and text.
        return "resolver error=" + std::to_string(err) + " (" + plat::ResolveErrorText(err) + ")";
    case CONNECT_NO_SOCKET:
        return "no socket, " + SocketError(err);
    case CONNECT_REFUSED:
    case CONNECT_FAILED:
        return SocketError(err);
    case CONNECT_POLL_FAILED:
        return "wait failed, " + SocketError(err);
    case CONNECT_TIMED_OUT:
        return "no answer within " + std::to_string(kConnectWaitMs / 1000) + " s";
    default:
        return std::string();
    }
}

bool ReadySocket(plat::Socket socket) {
    // A blocking socket would hold the connect thread in connect and send.
    if (!plat::SocketSetNonBlocking(socket)) return false;
    // Requests from several threads are small frames close together: held back until the
    // gateway acknowledges the one before, each would wait a round trip or more. Without the
    // option the link still works, only slower.
    plat::SocketSetNoDelay(socket);
    return true;
}

}  // namespace

bool CTarvo::CloseSocket() {
    if (!m_bDestroying) LogBoth(LOG_ERROR, "Socket call close!");
    CloseLink();
    if (m_hSocket != plat::kInvalidSocket) {
        plat::SocketClose(m_hSocket);
        m_hSocket = plat::kInvalidSocket;
    }
    ClearTasks();
    return true;
}

int CTarvo::WaitSocket(bool bRead, bool bWrite, bool bError, uint32_t timeoutUs,
                       const std::atomic<bool> *pStop, int looks) {
    if (m_hSocket == plat::kInvalidSocket) return -1;
    const bool bLimited = timeoutUs != 0;
    const uint32_t limitMs = (timeoutUs + 999) / 1000;
    const uint32_t start = GetTick();
    const unsigned want =
        (bRead ? unsigned(plat::POLL_READ) : 0u) | (bWrite ? unsigned(plat::POLL_WRITE) : 0u);
    for (;;) {
        int32_t waitMs = -1;
        if (bLimited) {
            const uint32_t spent = GetTick() - start;
            if (spent >= limitMs) return 0;
            waitMs = int32_t(limitMs - spent);
        }
        unsigned ready = 0;
        int polled = 0;
        if (waitMs != 0)
            YieldWhile(looks, [&] {
                polled = plat::SocketPoll(m_hSocket, want, &m_Wake, 0, ready);
                return polled == 0;
            });
        looks = 0;
        if (polled == 0) polled = plat::SocketPoll(m_hSocket, want, &m_Wake, waitMs, ready);
        if (polled < 0) {
            if (IsRetryablePollError(plat::SocketLastError()) && !(pStop && pStop->load()))
                continue;
            return -1;
        }
        if (ready & plat::POLL_WOKEN) m_Wake.Drain();
        if (pStop && pStop->load()) return -1;
        // A hang-up shows as readable even when reading was not asked for: the read then
        // takes what is left and reports the close, rather than the wait spinning on it.
        const int result = ((ready & plat::POLL_READ) ? 1 : 0) +
                           ((ready & plat::POLL_WRITE) && bWrite ? 2 : 0);
        // An error with data or a hang-up pending is left to the read, which reports it.
        if (result == 0 && bError && (ready & plat::POLL_ERROR)) return -1;
        if (result || (ready & plat::POLL_WOKEN)) return result;
    }
}

bool CTarvo::ConnectTo(const std::string &host, uint16_t port, SConnectFailure *pFailure) {
    SetGateAddress(host, port);
    CloseSocket();
    const SConnectWait wait{kConnectWaitMs, [this] { return m_bStopThreads || m_bBreakLink; },
                            &m_Wake};
    int err = 0;
    const EConnectResult result = ConnectToHost(host, port, wait, &ReadySocket, m_hSocket, err);
    if (result == CONNECT_DONE) return true;
    if (pFailure) *pFailure = {err, ConnectFailure(result, err)};
    return false;
}

bool CTarvo::RecvStep() {
    uint8_t *block = m_ReadBlock.Data();
    if (!block) return false;
    const long got = plat::SocketRecv(m_hSocket, block, READ_BLOCK_SIZE);
    if (got == 0) {
        LogSocketError("socket recv ret = 0, error=", plat::SocketLastError());
        return false;
    }
    if (got < 0) {
        const int err = plat::SocketLastError();
        if (plat::IsWouldBlock(err)) return true;
        LogSocketError("socket recv ret = -1, error=", err);
        return false;
    }
    m_Login.EndSilence();
    m_Counters.CountBytesIn(uint64_t(got));
    if (!m_RecvBuf.Append(block, uint32_t(got))) {
        DebugLog(" drop network data size=", got);
        LogSocketError("socket recv failed,drop data ,buffer alloc failed!, error=",
                       plat::SocketLastError());
        return false;
    }
    return DrainFrames(m_RecvBuf, m_bStopThreads, &CTarvo::CountAndRouteFrame, this);
}

void CTarvo::CountAndRouteFrame(void *context, const SPacket &packet, const uint8_t *payload,
                                uint32_t length) {
    // Counted before it is routed, so whoever sees what it brought sees it counted.
    static_cast<CTarvo *>(context)->m_Counters.CountFrameIn();
    RouteFrame(context, packet, payload, length);
}

bool CTarvo::SendStep() {
    ScheduleReRegistrations();
    {
        CAutoLock guard(&m_csBuffer);
        // A sender with the turn sends the rest itself or wakes this thread for it.
        if (m_bSendTurn || (!m_bOutgoingLeft && m_SendBuf.Readable() == 0)) return true;
        m_bSendTurn = true;
    }
    long sent = 1;
    int err = 0;
    SendQueued(m_hSocket, sent, err);
    // This thread asks for writability itself while bytes wait.
    ReleaseSendTurn(false);
    // Logged with the lock released: senders on other threads never wait for the log files.
    if (sent == 0) {
        LogSocketError("socket send ret = 0, error=", err);
        return false;
    }
    if (sent < 0 && !plat::IsWouldBlock(err)) {
        LogSocketError("socket send ret = -1, error=", err);
        return false;
    }
    return true;
}

void CTarvo::SendQueued(plat::Socket socket, long &sent, int &err) {
    for (bool bTaken = false;;) {
        if (m_Outgoing.Readable() == 0) {
            if (bTaken) return;
            CAutoLock guard(&m_csBuffer);
            if (m_SendBuf.Readable() == 0) return;
            m_Outgoing.Swap(m_SendBuf);
            bTaken = true;
        }
        if (m_bStopThreads) return;
        sent = plat::SocketSend(socket, m_Outgoing.ReadPtr(), m_Outgoing.Readable());
        if (sent <= 0) {
            err = plat::SocketLastError();
            return;
        }
        m_Counters.CountBytesOut(uint64_t(sent));
        m_Outgoing.Consume(uint32_t(sent));
    }
}

void CTarvo::ReleaseSendTurn(bool bWake) {
    bool bWaiting;
    {
        CAutoLock guard(&m_csBuffer);
        m_bOutgoingLeft = m_Outgoing.Readable() != 0;
        m_bSendTurn = false;
        bWaiting = m_bOutgoingLeft || m_SendBuf.Readable() != 0;
        m_condSendTurn.Broadcast();
    }
    if (bWake && bWaiting) m_Wake.Signal();
}

bool CTarvo::HasBytesToSend() {
    CAutoLock guard(&m_csBuffer);
    return !m_bSendTurn && (m_bOutgoingLeft || m_SendBuf.Readable() != 0);
}

void CTarvo::OpenLink() {
    CAutoLock guard(&m_csBuffer);
    m_bLinkOpen = true;
}

void CTarvo::CloseLink() {
    CAutoLock guard(&m_csBuffer);
    m_bLinkOpen = false;
    while (m_bSendTurn) m_condSendTurn.Wait(m_csBuffer, -1);
}

void CTarvo::ClearBuffers() {
    // No sender has the turn: the socket is closed or not yet open to them.
    CAutoLock guard(&m_csBuffer);
    m_SendBuf.ConsumeAll();
    m_Outgoing.ConsumeAll();
    m_bOutgoingLeft = false;
    m_RecvBuf.ConsumeAll();
}
