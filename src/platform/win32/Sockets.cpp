// Winsock 2.2: non-blocking TCP sockets, select for readiness, and the wake-up as a
// manual-reset event waited on together with the socket's own event.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

#include <climits>
#include <cstring>

namespace plat {

// Gives Winsock the same socket calls, with WSAGetLastError codes in place of errno. SocketStartup
// must succeed before the socket calls are used, and SocketCleanup balances it. SocketPoll ties
// the socket to a temporary event, reads its state with select, and sleeps on that event and the
// WakeEvent only if neither has anything to report. After the sleep it reads the state again, so
// the answer comes from select and not from which event fired.
bool SocketStartup() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void SocketCleanup() { WSACleanup(); }

Socket SocketCreateFor(const SocketAddress &address) {
    const int family = IsIPv6(address) ? AF_INET6 : AF_INET;
    SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? kInvalidSocket : Socket(s);
}

bool SocketSetNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(SOCKET(s), FIONBIO, &on) == 0;
}

bool SocketSetNoDelay(Socket s) {
    BOOL one = TRUE;
    return setsockopt(SOCKET(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one),
                      sizeof one) == 0;
}

int SocketConnect(Socket s, const SocketAddress &address) {
    if (address.nSize == 0) return WSAEINVAL;
    sockaddr_storage addr{};
    memcpy(&addr, address.bytes, address.nSize);
    if (connect(SOCKET(s), reinterpret_cast<sockaddr *>(&addr), int(address.nSize)) == 0)
        return 0;
    return WSAGetLastError();
}

int SocketPendingError(Socket s) {
    int err = 0;
    int len = sizeof err;
    if (getsockopt(SOCKET(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &len) != 0)
        return WSAGetLastError();
    return err;
}

long SocketSend(Socket s, const void *data, size_t size) {
    // Winsock takes an int length. A larger buffer is cut to INT_MAX, so the caller must go by the
    // returned count and send the rest itself.
    const int chunk = size > size_t(INT_MAX) ? INT_MAX : int(size);
    return long(send(SOCKET(s), static_cast<const char *>(data), chunk, 0));
}

long SocketRecv(Socket s, void *data, size_t size) {
    const int chunk = size > size_t(INT_MAX) ? INT_MAX : int(size);
    return long(recv(SOCKET(s), static_cast<char *>(data), chunk, 0));
}

void SocketClose(Socket s) {
    if (s != kInvalidSocket) closesocket(SOCKET(s));
}

int SocketLastError() { return WSAGetLastError(); }

std::string SocketErrorText(int err) {
    char buffer[512] = "";
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, DWORD(err), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length < sizeof buffer ? length : 0);
    // The system's texts end in a full stop and blanks; a log line goes on after it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.pop_back();
    return text;
}

bool IsWouldBlock(int err) { return err == WSAEWOULDBLOCK; }
bool IsInProgress(int err) { return err == WSAEINPROGRESS; }
bool IsAlreadyConnecting(int err) { return err == WSAEALREADY; }
bool IsConnected(int err) { return err == WSAEISCONN; }
bool IsAccessDenied(int err) { return err == WSAEACCES; }

// An event rather than a socket pair: it needs no started Winsock, so it exists from load
// and outlives "uninit"'s WSACleanup.
WakeEvent::WakeEvent() : m_nWaitOn(-1), m_nSignalTo(-1) {
    // Manual reset, initially unset: SocketPoll tests the event several times, and an auto-reset
    // event would be cleared by the first successful wait.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event) m_nWaitOn = m_nSignalTo = reinterpret_cast<intptr_t>(event);
}

WakeEvent::~WakeEvent() {
    // Both fields hold the same handle, so it is closed once.
    if (m_nWaitOn != -1) CloseHandle(reinterpret_cast<HANDLE>(m_nWaitOn));
}

void WakeEvent::Signal() {
    if (m_nSignalTo != -1) SetEvent(reinterpret_cast<HANDLE>(m_nSignalTo));
}

void WakeEvent::Drain() {
    if (m_nWaitOn != -1) ResetEvent(reinterpret_cast<HANDLE>(m_nWaitOn));
}

bool WakeEvent::Valid() const { return m_nWaitOn != -1; }

namespace {

// The socket's state now, as select sees it; a failed connect shows in the except set only.
int SelectNow(Socket s, unsigned want, unsigned &ready) {
    fd_set readSet, writeSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    if (want & POLL_READ) FD_SET(SOCKET(s), &readSet);
    if (want & POLL_WRITE) FD_SET(SOCKET(s), &writeSet);
    // Watched whatever want holds, so a failed connect is reported even to a caller that asked
    // only for reading or writing.
    FD_SET(SOCKET(s), &exceptSet);
    timeval now{0, 0};
    // Winsock ignores the first argument. The zero timeout makes this a check that does not wait.
    const int n = select(0, &readSet, &writeSet, &exceptSet, &now);
    if (n <= 0) return n;
    if (FD_ISSET(SOCKET(s), &readSet)) ready |= POLL_READ;
    if (FD_ISSET(SOCKET(s), &writeSet)) ready |= POLL_WRITE;
    if (FD_ISSET(SOCKET(s), &exceptSet)) ready |= POLL_ERROR;
    // select counts a socket once per set, so one both readable and writable gives 2; returning 1
    // keeps SocketPoll's result a count of sources.
    return 1;
}

bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

}  // namespace

int SocketPoll(Socket s, unsigned want, WakeEvent *wake, int32_t timeoutMs, unsigned &ready) {
    ready = 0;
    const HANDLE wakeEvent =
        wake && wake->Valid() ? reinterpret_cast<HANDLE>(wake->m_nWaitOn) : nullptr;
    const int32_t real = RealWaitMs(timeoutMs);
    // A real wait is at most INT32_MAX, so it cannot be mistaken for INFINITE.
    const DWORD waitMs = real < 0 ? INFINITE : DWORD(real);
    if (s == kInvalidSocket) {
        if (!wakeEvent) {
            // With nothing to wait on this is a plain sleep, endless for a negative timeout.
            Sleep(waitMs);
            return 0;
        }
        if (WaitForSingleObject(wakeEvent, waitMs) != WAIT_OBJECT_0) return 0;
        ready = POLL_WOKEN;
        return 1;
    }

    // The socket's event is set on every change from the moment it is selected; the state
    // before that is read with select, so no change falls between the two.
    WSAEVENT socketEvent = WSACreateEvent();
    if (socketEvent == WSA_INVALID_EVENT) return -1;
    // Close and connect events are requested whatever want holds, so a lost connection or a
    // finished connect ends the wait.
    long events = FD_CLOSE | FD_CONNECT;
    if (want & POLL_READ) events |= FD_READ;
    if (want & POLL_WRITE) events |= FD_WRITE;
    // WSAEventSelect also switches the socket to non-blocking mode, and it stays so after the
    // association is removed below.
    int n = WSAEventSelect(SOCKET(s), socketEvent, events) == 0 ? SelectNow(s, want, ready) : -1;
    // Sleeps only if the socket has nothing to report and no wake-up is pending.
    if (n == 0 && !(wakeEvent && IsSignalled(wakeEvent))) {
        HANDLE waitOn[2] = {socketEvent, wakeEvent};
        // The wait's result is not needed: after a timeout the second look simply finds nothing
        // and n stays 0.
        WaitForMultipleObjects(wakeEvent ? 2 : 1, waitOn, FALSE, waitMs);
        n = SelectNow(s, want, ready);
    }
    // Saved before the clean-up calls, which may overwrite it; on failure it is put back for
    // SocketLastError.
    const int err = WSAGetLastError();
    WSAEventSelect(SOCKET(s), nullptr, 0);
    WSACloseEvent(socketEvent);
    if (n < 0) {
        WSASetLastError(err);
        return -1;
    }
    // Tested even when the socket is ready, so both are reported together: a readable socket and a
    // set event give n = 2 with POLL_READ and POLL_WOKEN. The event stays set until Drain.
    if (wakeEvent && IsSignalled(wakeEvent)) {
        ready |= POLL_WOKEN;
        ++n;
    }
    return n;
}

}  // namespace plat
