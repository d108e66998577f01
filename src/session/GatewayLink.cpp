#include "session/GatewayLink.h"

#include "support/Log.h"
#include "support/SocketConnect.h"
#include "support/Thread.h"
#include "tarvo/TarvoLib.h"

namespace {

const uint32_t kConnectWaitMs = 8000;
// Reads of one receive step: past them the reading thread writes and runs its timers before
// it reads on, however fast the gateway sends.
const int kReadsPerStep = 8;

void LogSocketError(const char *what, int err) {
    LogBoth(LOG_ERROR, std::string(what) + std::to_string(err));
}

// TLS's own reason when it gave one, else the plain socket's line.
void LogFault(const char *what, const SLinkFault &fault) {
    if (!fault.strWhy.empty()) {
        LogBoth(LOG_ERROR, fault.strWhy);
        return;
    }
    LogSocketError(what, fault.nSocketError);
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

CGatewayLink::CGatewayLink(const SLinkPeer &peer)
    : m_Peer(peer), m_hSocket(plat::kInvalidSocket), m_bSendTurn(false), m_bLinkOpen(false),
      m_bOutgoingLeft(false) {
    m_ReadBlock.Reserve(READ_BLOCK_SIZE);
}

CGatewayLink::~CGatewayLink() {
    SetQuiet();
    CloseSocket();
}

void CGatewayLink::CloseSocket() {
    if (!m_bQuiet) LogBoth(LOG_ERROR, "Socket call close!");
    CloseLink();
    if (m_pTls) {
        {
            CAutoLock guard(&m_csTransport);
            m_pTls->Close();
        }
        m_pTls.reset();
        CAutoLock guard(&m_csBuffer);
        m_strTlsInUse.clear();
    }
    m_bReadWantsWrite = false;
    m_bWriteWantsRead = false;
    if (m_hSocket != plat::kInvalidSocket) {
        plat::SocketClose(m_hSocket);
        m_hSocket = plat::kInvalidSocket;
    }
}

bool CGatewayLink::ConnectTo(const std::string &host, uint16_t port,
                             const plat::TlsSettings *pTls, const std::function<bool()> &stopped,
                             SConnectFailure *pFailure) {
    const uint32_t start = GetTick();
    CloseSocket();
    const SConnectWait wait{kConnectWaitMs, stopped, &m_Peer.wake};
    int err = 0;
    const EConnectResult result = ConnectToHost(host, port, wait, &ReadySocket, m_hSocket, err);
    if (result != CONNECT_DONE) {
        if (pFailure) *pFailure = {err, ConnectFailure(result, err)};
        return false;
    }
    // Whatever the channel may have taken in with the handshake is looked at before the socket.
    m_bReadDrained = false;
    return !pTls || StartTls(*pTls, start, stopped, pFailure);
}

bool CGatewayLink::StartTls(const plat::TlsSettings &settings, uint32_t start,
                            const std::function<bool()> &stopped, SConnectFailure *pFailure) {
    const auto fail = [pFailure](int64_t code, const std::string &why) {
        if (pFailure) *pFailure = {code, why, true};
        return false;
    };
    std::string error;
    std::unique_ptr<plat::TlsChannel> channel =
        plat::TlsChannel::Create(m_hSocket, settings, error);
    if (!channel) return fail(0, error);
    for (;;) {
        const plat::TlsStatus status = channel->Handshake(error);
        if (status == plat::TLS_OK) break;
        if (status != plat::TLS_WANT_READ && status != plat::TLS_WANT_WRITE)
            return fail(0, error.empty() ? "TLS handshake failed" : error);
        if (stopped()) return false;
        const uint32_t spent = GetTick() - start;
        if (spent >= kConnectWaitMs)
            return fail(0, "TLS handshake failed: no answer within " +
                               std::to_string(kConnectWaitMs / 1000) + " s");
        const unsigned want = status == plat::TLS_WANT_READ ? plat::POLL_READ : plat::POLL_WRITE;
        unsigned ready = 0;
        if (plat::SocketPoll(m_hSocket, want, &m_Peer.wake, int32_t(kConnectWaitMs - spent),
                             ready) < 0) {
            const int err = plat::SocketLastError();
            if (!IsRetryablePollError(err))
                return fail(err, "TLS handshake failed: wait failed, " + SocketError(err));
        }
        if (ready & plat::POLL_WOKEN) m_Peer.wake.Drain();
    }
    const std::string inUse = channel->Describe();
    // The link is not open yet: no sender sees the channel before it is whole.
    m_pTls = std::move(channel);
    {
        CAutoLock guard(&m_csBuffer);
        m_strTlsInUse = inUse;
    }
    LogBoth(LOG_INFO, "TLS connected, " + inUse);
    return true;
}

std::string CGatewayLink::TlsInUse() {
    CAutoLock guard(&m_csBuffer);
    return m_strTlsInUse;
}

int CGatewayLink::WaitSocket(bool bRead, bool bWrite, bool bError, uint32_t timeoutUs,
                             const std::atomic<bool> *pStop, int looks) {
    if (m_hSocket == plat::kInvalidSocket) return -1;
    // Bytes the transport took off the socket already make it no more readable.
    if (bRead && !m_bReadDrained && TransportHasBuffered()) return 1;
    // A read that waits for the socket to take bytes goes on once it does.
    const bool bReadOnWritable = bRead && m_bReadWantsWrite;
    const bool bLimited = timeoutUs != 0;
    const uint32_t limitMs = (timeoutUs + 999) / 1000;
    const uint32_t start = GetTick();
    const unsigned want = (bRead ? unsigned(plat::POLL_READ) : 0u) |
                          (bWrite || bReadOnWritable ? unsigned(plat::POLL_WRITE) : 0u);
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
                polled = plat::SocketPoll(m_hSocket, want, &m_Peer.wake, 0, ready);
                return polled == 0;
            });
        looks = 0;
        if (polled == 0) polled = plat::SocketPoll(m_hSocket, want, &m_Peer.wake, waitMs, ready);
        if (polled < 0) {
            if (IsRetryablePollError(plat::SocketLastError()) && !(pStop && pStop->load()))
                continue;
            return -1;
        }
        if (ready & plat::POLL_WOKEN) m_Peer.wake.Drain();
        if (pStop && pStop->load()) return -1;
        // A hang-up shows as readable even when reading was not asked for: the read then
        // takes what is left and reports the close, rather than the wait spinning on it.
        const bool bWritable = (ready & plat::POLL_WRITE) != 0;
        const int result = ((ready & plat::POLL_READ) || (bWritable && bReadOnWritable) ? 1 : 0) +
                           (bWritable && bWrite ? 2 : 0);
        // An error with data or a hang-up pending is left to the read, which reports it.
        if (result == 0 && bError && (ready & plat::POLL_ERROR)) return -1;
        if (result || (ready & plat::POLL_WOKEN)) return result;
    }
}

namespace {

// A plain socket call's outcome: with no bytes moved, the platform's error.
long PlainOutcome(long moved, SLinkFault &fault) {
    if (moved > 0) return moved;
    fault.nSocketError = plat::SocketLastError();
    fault.bWouldBlock = moved < 0 && plat::IsWouldBlock(fault.nSocketError);
    return moved;
}

// A TLS call's outcome as a raw read's or write's: 0 for a closed peer, -1 with the fault.
long TlsOutcome(long moved, plat::TlsStatus status, const std::string &error,
                SLinkFault &fault) {
    if (moved > 0) return moved;
    if (status == plat::TLS_CLOSED) return 0;
    fault.bWouldBlock = status == plat::TLS_WANT_READ || status == plat::TLS_WANT_WRITE;
    if (!fault.bWouldBlock) fault.strWhy = error.empty() ? "TLS connection broken" : error;
    return -1;
}

}  // namespace

long CGatewayLink::TransportRead(void *data, uint32_t size, SLinkFault &fault) {
    if (!m_pTls) return PlainOutcome(plat::SocketRecv(m_hSocket, data, size), fault);
    // Whatever a write waited for may have come with this read.
    m_bWriteWantsRead = false;
    plat::TlsStatus status = plat::TLS_OK;
    std::string error;
    long got;
    {
        CAutoLock guard(&m_csTransport);
        got = m_pTls->Read(data, size, status, error);
    }
    m_bReadWantsWrite = got < 0 && status == plat::TLS_WANT_WRITE;
    return TlsOutcome(got, status, error, fault);
}

long CGatewayLink::TransportWrite(const void *data, uint32_t size, SLinkFault &fault) {
    if (!m_pTls) return PlainOutcome(plat::SocketSend(m_hSocket, data, size), fault);
    plat::TlsStatus status = plat::TLS_OK;
    std::string error;
    long sent;
    {
        CAutoLock guard(&m_csTransport);
        sent = m_pTls->Write(data, size, status, error);
    }
    if (sent < 0 && status == plat::TLS_WANT_READ) m_bWriteWantsRead = true;
    return TlsOutcome(sent, status, error, fault);
}

bool CGatewayLink::TransportHasBuffered() {
    if (!m_pTls) return false;
    CAutoLock guard(&m_csTransport);
    return m_pTls->HasBuffered();
}

bool CGatewayLink::RecvStep(bool &bReceived, const std::function<bool()> &mayReadOn) {
    bReceived = false;
    m_bReadDrained = false;
    uint8_t *block = m_ReadBlock.Data();
    if (!block) return false;
    for (int reads = 0; reads < kReadsPerStep && !m_Peer.stop.load(); ++reads) {
        if (reads > 0 && !mayReadOn()) return true;
        SLinkFault fault;
        const long got = TransportRead(block, READ_BLOCK_SIZE, fault);
        if (got == 0) {
            LogSocketError("socket recv ret = 0, error=", fault.nSocketError);
            return false;
        }
        if (got < 0) {
            if (fault.bWouldBlock) {
                m_bReadDrained = true;
                return true;
            }
            LogFault("socket recv ret = -1, error=", fault);
            return false;
        }
        bReceived = true;
        m_Peer.counters.CountBytesIn(uint64_t(got));
        if (!m_RecvBuf.Append(block, uint32_t(got))) {
            DebugLog(" drop network data size=", got);
            LogSocketError("socket recv failed,drop data ,buffer alloc failed!, error=",
                           plat::SocketLastError());
            return false;
        }
        if (!DrainFrames(m_RecvBuf, m_Peer.stop, &CGatewayLink::CountAndRoute, this))
            return false;
        // A plain socket keeps nothing out of the poll's sight: a short read took all there
        // was, and one more read would only say so.
        if (!m_pTls && uint32_t(got) < READ_BLOCK_SIZE) return true;
    }
    return true;
}

void CGatewayLink::CountAndRoute(void *context, const SPacket &packet, const uint8_t *payload,
                                 uint32_t length) {
    const SLinkPeer &peer = static_cast<CGatewayLink *>(context)->m_Peer;
    // Counted before it is routed, so whoever sees what it brought sees it counted.
    peer.counters.CountFrameIn();
    peer.route(peer.routeContext, packet, payload, length);
}

bool CGatewayLink::SendStep() {
    {
        CAutoLock guard(&m_csBuffer);
        // A sender with the turn sends the rest itself or wakes this thread for it.
        if (m_bSendTurn || (!m_bOutgoingLeft && m_SendBuf.Readable() == 0)) return true;
        m_bSendTurn = true;
    }
    long sent = 1;
    SLinkFault fault;
    SendQueued(sent, fault);
    // This thread asks for writability itself while bytes wait.
    ReleaseSendTurn(false);
    // Logged with the lock released: senders on other threads never wait for the log files.
    if (sent == 0) {
        LogFault("socket send ret = 0, error=", fault);
        return false;
    }
    if (sent < 0 && !fault.bWouldBlock) {
        LogFault("socket send ret = -1, error=", fault);
        return false;
    }
    return true;
}

void CGatewayLink::SendQueued(long &sent, SLinkFault &fault) {
    for (bool bTaken = false;;) {
        if (m_Outgoing.Readable() == 0) {
            if (bTaken) return;
            CAutoLock guard(&m_csBuffer);
            if (m_SendBuf.Readable() == 0) return;
            m_Outgoing.Swap(m_SendBuf);
            bTaken = true;
        }
        if (m_Peer.stop.load()) return;
        sent = TransportWrite(m_Outgoing.ReadPtr(), m_Outgoing.Readable(), fault);
        if (sent <= 0) return;
        m_Peer.counters.CountBytesOut(uint64_t(sent));
        m_Outgoing.Consume(uint32_t(sent));
    }
}

void CGatewayLink::ReleaseSendTurn(bool bWake) {
    bool bWaiting;
    {
        CAutoLock guard(&m_csBuffer);
        m_bOutgoingLeft = m_Outgoing.Readable() != 0;
        m_bSendTurn = false;
        bWaiting = m_bOutgoingLeft || m_SendBuf.Readable() != 0;
        m_condSendTurn.Broadcast();
    }
    if (bWake && bWaiting) m_Peer.wake.Signal();
}

int32_t CGatewayLink::SendFrame(const uint8_t *frame, uint32_t length) {
    {
        CAutoLock guard(&m_csBuffer);
        // A sender that saw the state before the connection went is refused here: its frame
        // would otherwise leave on the next connection, ahead of that connection's login.
        if (!m_bLinkOpen) return RC_CONNECTING;
        if (m_bSendTurn || m_bOutgoingLeft || m_SendBuf.Readable() != 0) {
            const bool bWasEmpty = m_SendBuf.Readable() == 0;
            if (!m_SendBuf.Append(frame, length)) return RC_FAILED;
            m_Peer.counters.CountFrameOut();
            // Whoever has the turn sees the queue when it gives the turn back; with bytes
            // already queued the reading thread is about to write anyway.
            if (bWasEmpty && !m_bSendTurn) m_Peer.wake.Signal();
            return RC_OK;
        }
        m_bSendTurn = true;
    }
    // Room for what the socket may leave over is had before a byte leaves: a frame whose
    // rest could not be kept would break the stream for every frame after it.
    if (!m_Outgoing.Reserve(length)) {
        ReleaseSendTurn(true);
        return RC_FAILED;
    }
    // Nothing is queued before this frame: it goes out from here, without waking the reading
    // thread. What the socket does not take (or a failure, which the reading thread then
    // meets and reports) is left to that thread.
    m_Peer.counters.CountFrameOut();
    SLinkFault fault;
    const long sent = TransportWrite(frame, length, fault);
    const uint32_t done = sent > 0 ? uint32_t(sent) : 0;
    m_Peer.counters.CountBytesOut(done);
    if (done < length) {
        m_Outgoing.Append(frame + done, length - done);  // fits: reserved above
    } else {
        long lastSent = 0;
        SendQueued(lastSent, fault);
    }
    ReleaseSendTurn(true);
    return RC_OK;
}

bool CGatewayLink::HasBytesToSend() {
    // A write that waits for bytes to come goes on after the next read, not on writability.
    if (m_bWriteWantsRead) return false;
    CAutoLock guard(&m_csBuffer);
    return !m_bSendTurn && (m_bOutgoingLeft || m_SendBuf.Readable() != 0);
}

void CGatewayLink::OpenLink() {
    CAutoLock guard(&m_csBuffer);
    m_bLinkOpen = true;
}

void CGatewayLink::CloseLink() {
    CAutoLock guard(&m_csBuffer);
    m_bLinkOpen = false;
    while (m_bSendTurn) m_condSendTurn.Wait(m_csBuffer, -1);
}

void CGatewayLink::ClearBuffers() {
    // No sender has the turn: the socket is closed or not yet open to them.
    CAutoLock guard(&m_csBuffer);
    m_SendBuf.ConsumeAll();
    m_Outgoing.ConsumeAll();
    m_bOutgoingLeft = false;
    m_RecvBuf.ConsumeAll();
}
