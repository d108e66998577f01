// The tick and the test-only time scale, over the backend's monotonic clock.
#include "platform/Backend.h"

#include <atomic>

namespace plat {
namespace {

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

}  // namespace plat
