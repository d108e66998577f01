// Linked into every fuzz target.
#include <cstdlib>

namespace {

// Before the first log line of any input: the level files cannot be created below a file, so
// millions of bad inputs write no log files.
struct SLogFilesNowhere {
    SLogFilesNowhere() { setenv("XDG_STATE_HOME", "/dev/null/tarvo-fuzz", 1); }
} g_logFilesNowhere;

}  // namespace
