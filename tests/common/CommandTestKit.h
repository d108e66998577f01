// Shared pieces of the gateway command tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "api/LibraryState.h"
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

// Polls with a generous deadline.
template <class Predicate>
bool Eventually(Predicate predicate, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
