// The one interface between the library and the operating system. Every system call the
// library makes goes through here; no other folder includes a system header. The interface
// carries no system types so that each backend (posix/, win32/) hides its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// ---- time -------------------------------------------------------------------------------

// Milliseconds on a monotonic clock, truncated to 32 bits: wraps like a 49.7-day tick count.
uint32_t TickMs();
void SleepMs(uint32_t ms);

// Test-only time scale: with a factor n > 1 the tick runs n times faster and every wait of
// this layer (sleep, condition, poll) lasts 1/n of its length, so behaviour that takes many
// seconds by design can be exercised quickly. 1 restores real time. The tick stays continuous.
void SetTimeScale(uint32_t factor);
uint32_t TimeScale();

struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime NowLocal();

// ---- threads ----------------------------------------------------------------------------

struct ThreadState;
typedef ThreadState *ThreadHandle;
typedef unsigned (*ThreadProc)(void *arg);

// Starts a thread; null when it could not be started.
ThreadHandle ThreadStart(ThreadProc proc, void *arg);
// Waits at most timeoutMs (negative = for ever) for the thread to end; true when it has ended.
bool ThreadWait(ThreadHandle handle, int32_t timeoutMs);
// Releases the handle. A thread still running keeps running and cleans up after itself.
bool ThreadClose(ThreadHandle handle);
// True when called on the thread that the handle names.
bool ThreadIsCurrent(ThreadHandle handle);
// The calling thread's id: distinct among the threads that run, never 0.
uint64_t CurrentThreadId();
// Gives the rest of the calling thread's time slice to any thread that is ready to run.
void ThreadYield();

// Re-entrant mutex.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    void Lock();
    void Unlock();

private:
    friend class Condition;
    struct Impl;
    Impl *m_pImpl;
};

// Condition variable used with a Mutex held exactly once by the waiting thread.
class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition &) = delete;
    Condition &operator=(const Condition &) = delete;
    // Waits until signalled or until timeoutMs have passed (negative = no limit); true when
    // signalled (spurious wake-ups are possible, callers re-check their predicate).
    bool Wait(Mutex &mutex, int32_t timeoutMs);
    void Signal();
    void Broadcast();

private:
    struct Impl;
    Impl *m_pImpl;
};

// ---- sockets ----------------------------------------------------------------------------

typedef intptr_t Socket;
const Socket kInvalidSocket = -1;

// Starts and stops the socket library (nothing to do on POSIX); true on success.
bool SocketStartup();
void SocketCleanup();

// One address of either family with its port, as connect takes it. The bytes are the
// backend's own; only this layer reads them.
struct SocketAddress {
    alignas(8) unsigned char bytes[32];  // room for an IPv6 address with its scope
    uint32_t nSize = 0;
};
bool IsIPv6(const SocketAddress &address);
// The address alone in numeric form ("127.0.0.1", "::1": no brackets, no port).
std::string AddressText(const SocketAddress &address);

// A TCP socket of the address's family.
Socket SocketCreateFor(const SocketAddress &address);
bool SocketSetNonBlocking(Socket s);
// Small writes leave at once instead of waiting for the peer to acknowledge earlier ones.
bool SocketSetNoDelay(Socket s);
// Starts a connection. Returns 0 on success or the error code (in-progress for a
// non-blocking socket shows as an error code, see below).
int SocketConnect(Socket s, const SocketAddress &address);
// Error pending on a socket after a non-blocking connect (0 = connected).
int SocketPendingError(Socket s);
// Returns bytes sent / received, 0 for a peer's orderly close (recv), -1 on error.
long SocketSend(Socket s, const void *data, size_t size);
long SocketRecv(Socket s, void *data, size_t size);
void SocketClose(Socket s);
int SocketLastError();
// The system's text for a socket error code, empty when it has none.
std::string SocketErrorText(int err);

bool IsWouldBlock(int err);
bool IsInProgress(int err);
bool IsAlreadyConnecting(int err);
bool IsConnected(int err);
bool IsAccessDenied(int err);

// True when the text is an IPv6 address in numeric form (no brackets, no scope).
bool IsIPv6Literal(const char *text);
// Every address of a host name or numeric address, of both families, in the resolver's order
// of preference, each with the port. Returns 0 with at least one address, else the
// resolver's own error code (never 0); an empty host resolves to nothing.
int ResolveHost(const char *host, uint16_t port, std::vector<SocketAddress> &addresses);
// Test-only: `name` resolves to these numeric addresses, in this order, without asking the
// system; an empty list gives the name back to the system.
void SetHostAddressesForTests(const std::string &name, const std::vector<std::string> &numeric);
// The resolver's text for one of its error codes.
std::string ResolveErrorText(int err);

// A wake-up descriptor that interrupts SocketPoll from another thread.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent &) = delete;
    WakeEvent &operator=(const WakeEvent &) = delete;
    void Signal();
    void Drain();
    bool Valid() const;

private:
    friend int SocketPoll(Socket, unsigned, WakeEvent *, int32_t, unsigned &);
    intptr_t m_nWaitOn;    // what SocketPoll waits on (a pipe's read end, an event)
    intptr_t m_nSignalTo;  // what Signal sets (a pipe's write end, the same event)
};

enum PollFlags : unsigned {
    POLL_READ = 1,
    POLL_WRITE = 2,
    POLL_ERROR = 4,  // error or hang-up on the socket
    POLL_WOKEN = 8,  // the wake-up event was signalled
};
// Polls one socket (may be invalid: then only the wake-up event and the time-out count) for the
// conditions in `want` (POLL_READ, POLL_WRITE). Returns the number of ready descriptors (0 on
// time-out) or -1 on a poll error; `ready` receives PollFlags.
int SocketPoll(Socket s, unsigned want, WakeEvent *wake, int32_t timeoutMs, unsigned &ready);

// ---- text -------------------------------------------------------------------------------

// Conversions between UTF-8 and the local code page.
std::string Utf8ToLocal(const char *text);
std::string LocalToUtf8(const char *text);

// ---- process, files and the debug channel -----------------------------------------------

// True when the platform has a listener on its debug channel (a debugger on Windows).
bool DebugChannelListening();
void DebugChannelWrite(const char *line);

std::string ExecutablePath();
// The per-user folder for application state; empty when there is none.
std::string UserStateFolder();
// Test-only: UserStateFolder gives this folder from now on (empty: the system's again).
void SetUserStateFolderForTests(const std::string &folder);
char PathSeparator();
bool PathExists(const std::string &path);
bool MakeDirectory(const std::string &path);
// Opens the file for appending (creating it), writes each non-null part, closes it.
bool FileAppend(const std::string &path, const char *part1, const char *part2);
int LastErrorCode();

// True once the process has begun to end with the library still loaded (Windows: the library
// saw its process detach during the exit). Its other threads may then have been cut off
// anywhere, holding its locks: unload must leave them alone and may leak what the system frees.
bool ProcessEnding();

}  // namespace plat
