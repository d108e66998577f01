// How long a step may take at most in a test: the bound for the plain build, widened for the
// sanitizer builds, which run the library several times slower, for the Windows build, whose
// tests run under Wine, and for a cross build whose tests run under qemu-user.
#pragma once

#include <chrono>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int kSlowBuildFactor = 10;
#elif defined(_WIN32) || defined(TARVO_TESTS_EMULATED)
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
