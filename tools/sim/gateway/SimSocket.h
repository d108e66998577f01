// The few socket calls the simulator makes, on loopback only: its seam to the system, with a
// POSIX and a Winsock side. Sockets are ints on both (Winsock's handles fit).
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The loopback address a socket is on.
enum class ELoopback { V4, V6 };
// "127.0.0.1" or "::1".
inline const char *LoopbackHost(ELoopback on) { return on == ELoopback::V6 ? "::1" : "127.0.0.1"; }

// A socket bound to the port (0: a free one) of the loopback address, then listening when
// `listening`; -1 on failure, also when the machine has no such address.
int BoundLoopback(uint16_t port, bool listening, int backlog, uint16_t &boundPort, ELoopback on);

// A listening socket on the loopback address (port 0: a free one); -1 on failure.
inline int ListenLoopback(uint16_t port, int backlog, uint16_t &boundPort,
                          ELoopback on = ELoopback::V4) {
    return BoundLoopback(port, true, backlog, boundPort, on);
}
// A socket bound to the loopback address but not listening: connections to it are refused;
// -1 on failure.
inline int BindLoopback(uint16_t &boundPort, uint16_t port = 0, ELoopback on = ELoopback::V4) {
    return BoundLoopback(port, false, 0, boundPort, on);
}
// Connections made and accepted here send each write at once (no coalescing delay).
// A blocking connection to the loopback address and port; -1 on failure.
int ConnectLoopback(uint16_t port, ELoopback on = ELoopback::V4);
// Waits for either descriptor to be readable (wakeFd may be -1); -1 without limit.
// Returns a mask: 1 fd readable or hung up, 2 wakeFd readable.
int WaitReadable(int fd, int wakeFd, int timeoutMs);
// One read: bytes read, 0 when the peer closed, -1 on an error.
long RecvSome(int fd, char *data, size_t size);
// Accepts one connection; -1 on failure.
int AcceptOne(int listenFd);
// A read that waits longer than this fails.
void SetReadTimeout(int fd, int seconds);
// Writes all bytes; false when the connection is gone.
bool SendAll(int fd, const char *data, size_t size);
void CloseFd(int fd);
void ShutdownFd(int fd);

// Names the calling thread (at most 15 characters), so that tools can tell the simulator's
// threads from the library's.
void NameThisThread(const char *name);

// A pipe that wakes a thread out of WaitReadable.
class CWakePipe {
public:
    CWakePipe();
    ~CWakePipe();
    CWakePipe(const CWakePipe &) = delete;
    CWakePipe &operator=(const CWakePipe &) = delete;
    int ReadFd() const { return m_fds[0]; }
    void Signal();
    void Drain();

private:
    int m_fds[2];
};

}  // namespace sim
