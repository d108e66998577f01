// What every fuzz target shares: the invariant check. FuzzSetup.cpp also keeps every target's
// log files away.
#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the run at the first broken invariant, with the input kept by libFuzzer.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            abort();                                                                       \
        }                                                                                  \
    } while (0)
