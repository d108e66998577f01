// Process-wide state of the library.
#pragma once

#include <atomic>

// Set by "init", cleared by "uninit".
extern std::atomic<bool> g_bInitialized;
