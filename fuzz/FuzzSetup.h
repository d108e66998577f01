// What the fuzz targets share: the invariant check and names in any letter case.
// FuzzSetup.cpp also keeps every target's log files away.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the run at the first broken invariant, with the input kept by libFuzzer.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            abort();                                                                       \
        }                                                                                  \
    } while (0)

// The name in the letter case that the input's bits choose.
inline std::string InSomeCase(FuzzedDataProvider &input, std::string name) {
    for (char &c : name)
        if (input.ConsumeBool()) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}
