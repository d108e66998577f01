// A session operation that runs after a number of one-second sweeps.
#pragma once

#include <cstdint>

class CTarvo;

// The operation; its result code is not looked at.
typedef int32_t (*TaskOperation)(CTarvo *owner);

struct SDelayTask {
    uint32_t nElapsed = 0;  // sweeps seen
    uint32_t nDelay = 0;    // sweeps to wait before running
    CTarvo *pOwner = nullptr;
    TaskOperation pfnOperation = nullptr;
};
