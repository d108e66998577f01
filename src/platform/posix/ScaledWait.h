// Converts a wait of this layer to real time under the test-only time scale.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace plat {

// Negative stays negative (no limit); a positive wait never shrinks to 0.
inline int32_t RealWaitMs(int32_t ms) {
    uint32_t factor = TimeScale();
    if (ms <= 0 || factor <= 1) return ms;
    return int32_t((int64_t(ms) + factor - 1) / factor);
}

}  // namespace plat
