/*
 * Defines the process-wide initialised flag, which is false at load.
 */
#include "api/LibraryState.h"

std::atomic<bool> g_bInitialized{false};
