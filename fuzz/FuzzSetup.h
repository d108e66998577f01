// What every fuzz target sets up once before its first input.
#pragma once

#include <cstdio>
#include <cstdlib>

// The level files cannot be created below a file: millions of bad inputs write no log files.
inline void SendLogFilesNowhere() { setenv("XDG_STATE_HOME", "/dev/null/tarvo-fuzz", 1); }

// Stops the run at the first broken invariant, with the input kept by libFuzzer.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            abort();                                                                       \
        }                                                                                  \
    } while (0)
