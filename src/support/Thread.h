// Thin wrappers for threads, sleeping and the wrapping millisecond tick.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/Platform.h"

typedef plat::ThreadHandle THREAD_HANDLE;
typedef unsigned (*THREAD_PROC)(void *arg);

// Wait results of WaitForThread.
const uint32_t WAIT_ENDED = 0;
const uint32_t WAIT_TIMED_OUT = 258;

const int32_t WAIT_FOREVER = -1;

// Null when the thread could not be started.
THREAD_HANDLE StartThread(THREAD_PROC proc, void *arg);
// Waits at most timeoutMs (WAIT_FOREVER: until it ends), then closes the handle whatever the
// wait gave. Non-zero when the handle was closed.
int StopThread(THREAD_HANDLE handle, int32_t timeoutMs);
uint32_t WaitForThread(THREAD_HANDLE handle, int32_t timeoutMs);
int CloseThreadHandle(THREAD_HANDLE handle);
void SleepMs(uint32_t ms);
// Gives the processor away up to `looks` times while `busy()` holds: a short wait for another
// thread that costs neither a sleep nor the other thread a wake-up.
template <class Busy>
void YieldWhile(int looks, Busy busy) {
    for (int look = 0; look < looks && busy(); ++look) plat::ThreadYield();
}
// Milliseconds, wrapping to 0 after 2^32 - 1; differences are taken as uint32_t.
uint32_t GetTick();

// The ERROR line of a thread's work that an exception ended; never throws itself.
void LogThreadFailure(const char *pszThread, const char *pszWhat) noexcept;

// Runs a thread's work so that nothing it throws (a failed allocation included) leaves the
// thread and ends the process: the exception is logged and false returned, for the thread to
// end its work cleanly.
template <class Work>
bool RunThreadWork(const char *pszThread, Work &&work) noexcept {
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        LogThreadFailure(pszThread, e.what());
    } catch (...) {
        LogThreadFailure(pszThread, "an exception of unknown type");
    }
    return false;
}
