// How long a step may take at most in a test: the bound for the plain build, widened for the
// sanitizer builds, which run the library several times slower, and for the Windows build,
// whose tests run under Wine.
#pragma once

#include <chrono>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int kSlowBuildFactor = 10;
#elif defined(_WIN32)
const int kSlowBuildFactor = 4;
#else
const int kSlowBuildFactor = 1;
#endif

inline long long TimeBoundMs(int plainMs) { return (long long)plainMs * kSlowBuildFactor; }

inline long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}
