// An operation that runs after a number of one-second sweeps.
#pragma once

#include <cstdint>

// The operation, given the context it was added with; its result code is not looked at.
typedef int32_t (*TaskOperation)(void *context);

struct SDelayTask {
    uint32_t nElapsed = 0;  // sweeps seen
    uint32_t nDelay = 0;    // sweeps to wait before running
    void *pContext = nullptr;
    TaskOperation pfnOperation = nullptr;
};
