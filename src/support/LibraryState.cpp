/*
 * Defines the flag, false at start and atomic for lock-free reads.
 */
#include "support/LibraryState.h"

std::atomic<bool> g_bInitialized{false};
