// The simulator's sockets on Winsock; its wake-up is a connected loopback socket pair, so
// every wait is one select.
#include "gateway/SimSocket.h"
#include "gateway/SimLoopbackAddress.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace sim {
namespace {

// The simulator starts Winsock for itself, whatever the library under test does with it.
struct SWinsock {
    // Runs before main, as part of a global's construction. Winsock counts its startups, so this
    // one and its cleanup do not undo the library's own.
    SWinsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SWinsock() { WSACleanup(); }
} g_Winsock;

// Each write leaves at once, so pieces written apart arrive apart. Set once per connection.
void SendAtOnce(SOCKET s) {
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
}

}  // namespace

int BoundLoopback(uint16_t port, bool listening, int backlog, uint16_t &boundPort, ELoopback on) {
    sockaddr_storage addr;
    int size = LoopbackAddress(port, on, addr);
    SOCKET s = socket(addr.ss_family, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return -1;
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), size) != 0 ||
        (listening && listen(s, backlog) != 0) ||
        getsockname(s, reinterpret_cast<sockaddr *>(&addr), &size) != 0) {
        closesocket(s);
        return -1;
    }
    boundPort = LoopbackPort(addr);
    return int(s);
}

int ConnectLoopback(uint16_t port, ELoopback on) {
    sockaddr_storage addr;
    const int size = LoopbackAddress(port, on, addr);
    SOCKET s = socket(addr.ss_family, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return -1;
    if (connect(s, reinterpret_cast<sockaddr *>(&addr), size) != 0) {
        closesocket(s);
        return -1;
    }
    SendAtOnce(s);
    return int(s);
}

// Gives the same mask as the POSIX side; a connection the peer closed also counts as readable. A
// timeout and a failed select both give 0.
int WaitReadable(int fd, int wakeFd, int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(SOCKET(fd), &readable);
    if (wakeFd >= 0) FD_SET(SOCKET(wakeFd), &readable);
    // Split into seconds and microseconds: 2500 ms gives 2 s and 500000 us. For a negative
    // timeoutMs the value goes unused, as select then gets a null limit and waits without end.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // select leaves only the ready sockets in the set, so FD_ISSET below tells which one ended the
    // wait. Winsock ignores the first argument.
    if (select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &limit) <= 0) return 0;
    int mask = 0;
    if (FD_ISSET(SOCKET(fd), &readable)) mask |= 1;
    if (wakeFd >= 0 && FD_ISSET(SOCKET(wakeFd), &readable)) mask |= 2;
    return mask;
}

// SOCKET_ERROR is -1, so recv's result already has the form the header promises.
long RecvSome(int fd, char *data, size_t size) { return long(recv(SOCKET(fd), data, int(size), 0)); }

int AcceptOne(int listenFd) {
    SOCKET s = accept(SOCKET(listenFd), nullptr, nullptr);
    if (s == INVALID_SOCKET) return -1;
    SendAtOnce(s);
    return int(s);
}

void SetReadTimeout(int fd, int seconds) {
    // Winsock takes this timeout as milliseconds in a DWORD, not as a timeval: 30 seconds becomes
    // 30000.
    DWORD idleMs = DWORD(seconds) * 1000;
    setsockopt(SOCKET(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&idleMs),
               sizeof idleMs);
}

bool SendAll(int fd, const char *data, size_t size) {
    while (size) {
        const int sent = send(SOCKET(fd), data, int(size), 0);
        if (sent <= 0) return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

void CloseFd(int fd) {
    if (fd >= 0) closesocket(SOCKET(fd));
}

void ShutdownFd(int fd) {
    if (fd >= 0) shutdown(SOCKET(fd), SD_BOTH);
}

// Builds the pair through a short-lived listener: index 1 is the connecting end that Signal writes
// to, index 0 the accepted end that Drain reads. An end that could not be made stays -1, which
// WaitReadable leaves out as wakeFd and CloseFd skips.
CWakePipe::CWakePipe() : m_fds{-1, -1} {
    uint16_t port = 0;
    const int listener = ListenLoopback(0, 1, port);
    if (listener < 0) return;
    // The connect completes in the listener's queue before the accept, so one thread can make both
    // ends in this order; accepting first would block.
    m_fds[1] = ConnectLoopback(port);
    if (m_fds[1] >= 0) m_fds[0] = AcceptOne(listener);
    CloseFd(listener);
    u_long nonBlocking = 1;
    // Drain relies on this: it reads until recv fails, and on a blocking socket it would wait for
    // the next Signal instead.
    if (m_fds[0] >= 0) ioctlsocket(SOCKET(m_fds[0]), FIONBIO, &nonBlocking);
}

CWakePipe::~CWakePipe() {
    CloseFd(m_fds[0]);
    CloseFd(m_fds[1]);
}

void CWakePipe::Signal() {
    const char one = 1;
    send(SOCKET(m_fds[1]), &one, 1, 0);
}

void CWakePipe::Drain() {
    char sink[64];
    while (recv(SOCKET(m_fds[0]), sink, sizeof sink, 0) > 0) {
    }
}

// Thread names are a debugging aid that this side does without.
void NameThisThread(const char *) {}

}  // namespace sim
