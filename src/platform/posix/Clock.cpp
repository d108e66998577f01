// The monotonic clock, sleeping and local time.
#include "platform/Backend.h"

#include <cerrno>
#include <ctime>

namespace plat {

// Supplies the monotonic millisecond count behind the tick, sleeps that shrink with the time
// scale, and local calendar time.
uint64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SleepMs(uint32_t ms) {
    uint32_t factor = TimeScale();
    // Rounds up so that a short sleep does not become 0: 5 ms at factor 4 gives (5 + 3) / 4 = 2
    // ms.
    uint64_t real = factor > 1 ? (ms + factor - 1) / factor : ms;
    timespec ts;
    ts.tv_sec = time_t(real / 1000);
    ts.tv_nsec = long(real % 1000) * 1000000L;
    // An interrupted nanosleep leaves the remaining time in ts, so the loop sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

LocalTime NowLocal() {
    time_t now = time(nullptr);
    // tm counts years from 1900 and months from 0, hence the two offsets below.
    tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace plat
