// The simulator's seam for local time: the thread-safe conversion each system has.
#pragma once

#include <ctime>

inline std::tm SimLocalTime(std::time_t when) {
    std::tm local = {};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return local;
}
