// Monotonic tick, sleeping, local time and the test-only time scale.
#include "platform/Platform.h"

#include <atomic>
#include <ctime>
#include <cerrno>

namespace plat {
namespace {

uint64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// tick = anchorTick + (monotonic - anchorMono) * factor; re-anchored on every scale change.
std::atomic<uint64_t> g_anchorMono{0};
std::atomic<uint64_t> g_anchorTick{0};
std::atomic<uint32_t> g_factor{1};

uint64_t ScaledNow() {
    uint32_t factor = g_factor.load(std::memory_order_acquire);
    if (factor == 1 && g_anchorMono.load(std::memory_order_relaxed) == 0) return MonotonicMs();
    uint64_t mono = MonotonicMs();
    uint64_t anchorMono = g_anchorMono.load(std::memory_order_relaxed);
    uint64_t anchorTick = g_anchorTick.load(std::memory_order_relaxed);
    return anchorTick + (mono - anchorMono) * factor;
}

}  // namespace

uint32_t TickMs() { return uint32_t(ScaledNow()); }

void SetTimeScale(uint32_t factor) {
    if (factor == 0) factor = 1;
    uint64_t now = ScaledNow();
    g_anchorMono.store(MonotonicMs(), std::memory_order_relaxed);
    g_anchorTick.store(now, std::memory_order_relaxed);
    g_factor.store(factor, std::memory_order_release);
}

uint32_t TimeScale() { return g_factor.load(std::memory_order_acquire); }

void SleepMs(uint32_t ms) {
    uint32_t factor = TimeScale();
    uint64_t real = factor > 1 ? (ms + factor - 1) / factor : ms;
    timespec ts;
    ts.tv_sec = time_t(real / 1000);
    ts.tv_nsec = long(real % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

LocalTime NowLocal() {
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace plat
