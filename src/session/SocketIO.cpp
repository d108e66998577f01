// The session's socket: connect, wait, read and write, on the connect thread.
#include <cstring>
#include <string>

#include "session/FrameDrain.h"
#include "session/Tarvo.h"
#include "support/Log.h"
#include "support/SocketConnect.h"
#include "web/RealIP.h"

namespace {

const uint32_t kConnectWaitMs = 8000;

void LogSocketError(const char *what, int err) {
    LogBoth(LOG_ERROR, std::string(what) + std::to_string(err));
}

}  // namespace

bool CTarvo::CloseSocket() {
    if (!m_bDestroying) LogBoth(LOG_ERROR, "Socket call close!");
    if (m_hSocket != plat::kInvalidSocket) {
        plat::SocketClose(m_hSocket);
        m_hSocket = plat::kInvalidSocket;
    }
    ClearTasks();
    return true;
}

bool CTarvo::CreateSocket() {
    CloseSocket();
    m_hSocket = plat::SocketCreateTcp();
    if (m_hSocket == plat::kInvalidSocket) return false;
    // A blocking socket would hold the connect thread in connect and send.
    if (!plat::SocketSetNonBlocking(m_hSocket)) {
        plat::SocketClose(m_hSocket);
        m_hSocket = plat::kInvalidSocket;
        return false;
    }
    return true;
}

int CTarvo::WaitSocket(bool bRead, bool bWrite, bool bError, uint32_t timeoutUs,
                       const std::atomic<bool> *pStop) {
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
        if (plat::SocketPoll(m_hSocket, want, &m_Wake, waitMs, ready) < 0) {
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

bool CTarvo::ConnectTo(const std::string &host, uint16_t port) {
    SetGateAddress(host, port);
    if (!CreateSocket()) return false;
    std::string address;
    GetRealIP(host, address);
    const SConnectWait wait{kConnectWaitMs, [this] { return m_bStopThreads || m_bBreakLink; },
                            &m_Wake};
    int err;
    return ConnectWithin(m_hSocket, address.c_str(), port, wait, err) == CONNECT_DONE;
}

bool CTarvo::RecvStep() {
    uint8_t *block = m_ReadBlock.Data();
    if (!block) return false;
    memset(block, 0, READ_BLOCK_SIZE);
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
    m_nIdleSec = 0;
    if (!m_RecvBuf.Append(block, uint32_t(got))) {
        DebugLog(" drop network data size=", got);
        LogSocketError("socket recv failed,drop data ,buffer alloc failed!, error=",
                       plat::SocketLastError());
        return false;
    }
    return DrainFrames(m_RecvBuf, m_bStopThreads, &CTarvo::RouteFrame, this);
}

bool CTarvo::SendStep() {
    ScheduleReRegistrations();
    long sent = 1;
    int err = 0;
    {
        CAutoLock guard(&m_csBuffer);
        while (m_SendBuf.Readable() && !m_bStopThreads) {
            sent = plat::SocketSend(m_hSocket, m_SendBuf.ReadPtr(), m_SendBuf.Readable());
            if (sent <= 0) {
                err = plat::SocketLastError();
                break;
            }
            m_SendBuf.Consume(uint32_t(sent));
        }
    }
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

void CTarvo::ClearBuffers() {
    CAutoLock guard(&m_csBuffer);
    m_SendBuf.ConsumeAll();
    m_RecvBuf.ConsumeAll();
}
