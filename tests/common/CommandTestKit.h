// Shared pieces of the gateway command tests.
#pragma once

#include <cstdint>
#include <string>

#include "support/LibraryState.h"
#include "common/Eventually.h"
#include "common/HandlerTestKit.h"

// The library's initialised flag, on for the scope (without the rest of "init").
class Initialised {
public:
    Initialised() { g_bInitialized = true; }
    ~Initialised() { g_bInitialized = false; }
    Initialised(const Initialised &) = delete;
    Initialised &operator=(const Initialised &) = delete;
};

// Runs {"key": key, "param": param}.
inline int32_t Command(const std::string &key, const std::string &param = "{}",
                       uint32_t *pulRet = nullptr, char *pOutBuf = nullptr,
                       uint32_t nOutBufSize = 0) {
    return RunCommand("{\"key\":\"" + key + "\",\"param\":" + param + "}", pOutBuf, nOutBufSize,
                      nullptr, pulRet);
}
