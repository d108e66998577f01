// TCP sockets and poll with a wake-up pipe.
#include "platform/Platform.h"
#include "platform/Backend.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

// Wraps POSIX sockets, and a pipe that lets another thread interrupt a poll. Calls report failure
// through errno, which SocketLastError returns and the Is... functions classify. A non-blocking
// connect runs through SocketConnect, then SocketPoll for POLL_WRITE, then SocketPendingError for
// the outcome. A WakeEvent stays signalled from Signal until Drain empties its pipe, so a signal
// sent before the poll begins is not lost.
bool SocketStartup() { return true; }
void SocketCleanup() {}

Socket SocketCreateFor(const SocketAddress &address) {
    const int family = IsIPv6(address) ? AF_INET6 : AF_INET;
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kInvalidSocket : Socket(fd);
}

bool SocketSetNonBlocking(Socket s) {
    // The current flags are read first because F_SETFL replaces the whole set.
    int flags = fcntl(int(s), F_GETFL, 0);
    return flags >= 0 && fcntl(int(s), F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SocketSetNoDelay(Socket s) {
    int one = 1;
    return setsockopt(int(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

int SocketConnect(Socket s, const SocketAddress &address) {
    if (address.nSize == 0) return EINVAL;
    sockaddr_storage addr{};
    memcpy(&addr, address.bytes, address.nSize);
    if (connect(int(s), reinterpret_cast<sockaddr *>(&addr), socklen_t(address.nSize)) == 0)
        return 0;
    return errno;
}

int SocketPendingError(Socket s) {
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so a second call does not report the same error again.
    if (getsockopt(int(s), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

long SocketSend(Socket s, const void *data, size_t size) {
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which ends the process
    // by default; with it the call fails with EPIPE.
    return long(send(int(s), data, size, MSG_NOSIGNAL));
}

long SocketRecv(Socket s, void *data, size_t size) { return long(recv(int(s), data, size, 0)); }

void SocketClose(Socket s) {
    if (s != kInvalidSocket) close(int(s));
}

// Must be read straight after the failed call, since any later system call may overwrite errno.
int SocketLastError() { return errno; }

namespace {

// strerror_r is either the GNU one, which returns its text, or the XSI one, which fills the
// buffer; whichever the C library has picks its overload here.
[[maybe_unused]] const char *ErrorTextOf(const char *text, const char *) { return text; }
[[maybe_unused]] const char *ErrorTextOf(int failed, const char *buffer) {
    return failed ? "" : buffer;
}

}  // namespace

std::string SocketErrorText(int err) {
    char buffer[256] = "";
    const char *text = ErrorTextOf(strerror_r(err, buffer, sizeof buffer), buffer);
    return text ? text : "";
}

bool IsWouldBlock(int err) { return err == EWOULDBLOCK || err == EAGAIN; }
bool IsInProgress(int err) { return err == EINPROGRESS; }
bool IsAlreadyConnecting(int err) { return err == EALREADY; }
bool IsConnected(int err) { return err == EISCONN; }
bool IsAccessDenied(int err) { return err == EACCES; }

WakeEvent::WakeEvent() : m_nWaitOn(-1), m_nSignalTo(-1) {
    int fds[2];
    // Both ends are non-blocking: Signal cannot stall on a full pipe, and Drain's loop ends once
    // the pipe is empty.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_nWaitOn = fds[0];
        m_nSignalTo = fds[1];
    }
}

WakeEvent::~WakeEvent() {
    if (m_nWaitOn >= 0) close(int(m_nWaitOn));
    if (m_nSignalTo >= 0) close(int(m_nSignalTo));
}

void WakeEvent::Signal() {
    if (m_nSignalTo < 0) return;
    char one = 1;
    // A full pipe already holds a pending wake-up.
    ssize_t ignored = write(int(m_nSignalTo), &one, 1);
    (void)ignored;
}

void WakeEvent::Drain() {
    if (m_nWaitOn < 0) return;
    char sink[64];
    // Many signals collapse into one wake-up: 100 pending bytes are read as 64, then 36, and the
    // next read fails and stops the loop.
    while (read(int(m_nWaitOn), sink, sizeof sink) > 0) {
    }
}

bool WakeEvent::Valid() const { return m_nWaitOn >= 0 && m_nSignalTo >= 0; }

int SocketPoll(Socket s, unsigned want, WakeEvent *wake, int32_t timeoutMs, unsigned &ready) {
    ready = 0;
    pollfd fds[2];
    nfds_t count = 0;
    // Slots are filled from the front, so with an invalid socket the wake-up pipe takes index 0;
    // -1 marks an absent one.
    int socketSlot = -1, wakeSlot = -1;
    if (s != kInvalidSocket) {
        short events = 0;
        if (want & POLL_READ) events |= POLLIN;
        if (want & POLL_WRITE) events |= POLLOUT;
        fds[count] = pollfd{int(s), events, 0};
        socketSlot = int(count++);
    }
    if (wake && wake->m_nWaitOn >= 0) {
        fds[count] = pollfd{int(wake->m_nWaitOn), POLLIN, 0};
        wakeSlot = int(count++);
    }
    // The time-out is scaled to real time: 1000 ms at factor 10 waits 100 ms. With no descriptors
    // this is a plain sleep.
    int n = poll(fds, count, RealWaitMs(timeoutMs));
    // An interrupting signal looks like a time-out with `ready` at 0, possibly early, so a caller
    // with a deadline must check the clock itself.
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (socketSlot >= 0) {
        short revents = fds[socketSlot].revents;
        // A hang-up reads as readable, as select reports it: the read then sees the close.
        if (revents & (POLLIN | POLLHUP)) ready |= POLL_READ;
        if (revents & POLLOUT) ready |= POLL_WRITE;
        // poll reports these conditions even when `want` is 0.
        if (revents & (POLLERR | POLLNVAL)) ready |= POLL_ERROR;
    }
    if (wakeSlot >= 0 && (fds[wakeSlot].revents & POLLIN)) ready |= POLL_WOKEN;
    // Counts descriptors, not flags: a socket both readable and writable returns 1 with `ready` at
    // 3.
    return n;
}

}  // namespace plat
