// The monotonic tick, sleeping and local time.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

namespace plat {

// Truncated to 32 bits by TickMs, this is GetTickCount with its 49.7-day wrap.
uint64_t MonotonicMs() { return GetTickCount64(); }

void SleepMs(uint32_t ms) {
    uint32_t factor = TimeScale();
    Sleep(DWORD(factor > 1 ? (uint64_t(ms) + factor - 1) / factor : ms));
}

LocalTime NowLocal() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace plat
