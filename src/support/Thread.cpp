#include "support/Thread.h"

#include <string>

#include "support/Log.h"

THREAD_HANDLE StartThread(THREAD_PROC proc, void *arg) { return plat::ThreadStart(proc, arg); }

int StopThread(THREAD_HANDLE handle, int32_t timeoutMs) {
    if (!handle) return 0;
    // The result is dropped, so a return of 1 does not mean that the thread has ended.
    plat::ThreadWait(handle, timeoutMs);
    return plat::ThreadClose(handle) ? 1 : 0;
}

uint32_t WaitForThread(THREAD_HANDLE handle, int32_t timeoutMs) {
    return plat::ThreadWait(handle, timeoutMs) ? WAIT_ENDED : WAIT_TIMED_OUT;
}

int CloseThreadHandle(THREAD_HANDLE handle) { return plat::ThreadClose(handle) ? 1 : 0; }

void SleepMs(uint32_t ms) { plat::SleepMs(ms); }

uint32_t GetTick() { return plat::TickMs(); }

void LogThreadFailure(const char *pszThread, const char *pszWhat) noexcept {
    try {
        LogBoth(LOG_ERROR, std::string(pszThread) + " thread ended by an exception: " + pszWhat);
    } catch (...) {
        // Out of memory even for the line: the thread still ends cleanly.
    }
}
