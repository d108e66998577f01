// The platform's test clock, run faster for a scope.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

// Runs the platform's clock and waits faster for the scope.
class TimeScale {
public:
    explicit TimeScale(uint32_t factor) { plat::SetTimeScale(factor); }
    ~TimeScale() { plat::SetTimeScale(1); }
    TimeScale(const TimeScale &) = delete;
    TimeScale &operator=(const TimeScale &) = delete;
};
