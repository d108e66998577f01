#include "gateway/SimSocket.h"
#include "gateway/SimLoopbackAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sim {
namespace {

// Each write leaves at once, so pieces written apart arrive apart. Set once per connection.
void SendAtOnce(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

int BoundLoopback(uint16_t port, bool listening, int backlog, uint16_t &boundPort, ELoopback on) {
    sockaddr_storage addr;
    socklen_t size = socklen_t(LoopbackAddress(port, on, addr));
    int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (listening) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), size) != 0 ||
        (listening && listen(fd, backlog) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &size) != 0) {
        close(fd);
        return -1;
    }
    boundPort = LoopbackPort(addr);
    return fd;
}

int ConnectLoopback(uint16_t port, ELoopback on) {
    sockaddr_storage addr;
    const socklen_t size = socklen_t(LoopbackAddress(port, on, addr));
    int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), size) != 0) {
        close(fd);
        return -1;
    }
    SendAtOnce(fd);
    return fd;
}

int WaitReadable(int fd, int wakeFd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    int n;
    do {
        n = poll(fds, count, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    int mask = 0;
    // Any event counts, as poll reports hang-ups and errors unasked; with both descriptors ready
    // the mask is 1 | 2 = 3.
    if (fds[0].revents) mask |= 1;
    if (count == 2 && fds[1].revents) mask |= 2;
    return mask;
}

long RecvSome(int fd, char *data, size_t size) {
    ssize_t got;
    do {
        got = recv(fd, data, size, 0);
    } while (got < 0 && errno == EINTR);
    return long(got);
}

int AcceptOne(int listenFd) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) SendAtOnce(fd);
    return fd;
}

void SetReadTimeout(int fd, int seconds) {
    timeval idle{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
}

bool SendAll(int fd, const char *data, size_t size) {
    while (size) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would by
        // default end the process. A send may take only part: when 600 of 1000 bytes go out, the
        // next turn sends the other 400.
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

void CloseFd(int fd) {
    if (fd >= 0) close(fd);
}

void ShutdownFd(int fd) {
    // Unlike close, this keeps the descriptor number taken, so a thread still reading from it sees
    // the connection end.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

CWakePipe::CWakePipe() : m_fds{-1, -1} {
    if (pipe2(m_fds, O_NONBLOCK | O_CLOEXEC) != 0) m_fds[0] = m_fds[1] = -1;
}

CWakePipe::~CWakePipe() {
    CloseFd(m_fds[0]);
    CloseFd(m_fds[1]);
}

void CWakePipe::Signal() {
    // A full pipe refuses the byte, but it is readable already, so the wake-up is not lost.
    char one = 1;
    ssize_t ignored = write(m_fds[1], &one, 1);
    (void)ignored;
}

void CWakePipe::Drain() {
    char sink[64];
    // Ends because the pipe is non-blocking: once empty, the read gives -1 instead of waiting.
    while (read(m_fds[0], sink, sizeof sink) > 0) {
    }
}

void NameThisThread(const char *name) { pthread_setname_np(pthread_self(), name); }

}  // namespace sim
