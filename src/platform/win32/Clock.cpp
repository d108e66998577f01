// The monotonic tick, sleeping and local time.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

namespace plat {

// The performance counter in milliseconds: monotonic like GetTickCount, without its 10-16 ms
// steps; TickMs truncates it to 32 bits, so it wraps the same way.
uint64_t MonotonicMs() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return uint64_t(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t counts = uint64_t(now.QuadPart);
    return counts / frequency * 1000u + counts % frequency * 1000u / frequency;
}

// Sleep may end a little early by the clock: a sleep lasts at least its length.
void SleepMs(uint32_t ms) {
    const uint32_t factor = TimeScale();
    const uint64_t real = factor > 1 ? (uint64_t(ms) + factor - 1) / factor : ms;
    const uint64_t end = MonotonicMs() + real;
    for (uint64_t now = MonotonicMs(); now < end; now = MonotonicMs()) Sleep(DWORD(end - now));
}

LocalTime NowLocal() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace plat
