// The whole run of tarvo-cli: init, login, the commands and jobs, following, logout, uninit.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "cli/Arguments.h"
#include "cli/CliSession.h"

// What the run needs from the world around it; the program passes the terminal, tests fakes.
struct SCliEnvironment {
    SLibraryEntry entry;
    std::ostream *pOut;
    std::ostream *pErr;
    bool bInteractive;  // standard input is a terminal
    CLOCK_FN pfnClock;
    // The next line of standard input when it is not a terminal; false at its end.
    std::function<bool(std::string &line)> readInputLine;
    // The next line typed at the prompt; false at the end of input.
    std::function<bool(std::string &line)> readPromptLine;
    // Keeps a typed line in the prompt's history.
    std::function<void(const std::string &line)> rememberLine;
    // Asks for the password without echo; false when none could be read.
    std::function<bool(std::string &secret)> readSecret;
    // Waits until the user asks to stop (Ctrl-C) or timeoutMs passed (negative: no limit);
    // true when a stop was asked for, now or earlier.
    std::function<bool(int32_t timeoutMs)> waitForStop;
};

// Returns the exit status: 0 when every command returned 0, else 1.
int RunCli(const SCliOptions &options, SCliEnvironment &env);
