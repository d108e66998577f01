// What each backend (posix/, win32/) gives the parts of this layer that both share, and the
// conversion of waits under the test-only time scale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace plat {

// The monotonic clock in milliseconds, unscaled and not truncated.
uint64_t MonotonicMs();
// The system's per-user folder for application state (created); empty when there is none.
std::string SystemStateFolder();

// Negative stays negative (no limit); a positive wait never shrinks to 0.
inline int32_t RealWaitMs(int32_t ms) {
    uint32_t factor = TimeScale();
    if (ms <= 0 || factor <= 1) return ms;
    return int32_t((int64_t(ms) + factor - 1) / factor);
}

}  // namespace plat
