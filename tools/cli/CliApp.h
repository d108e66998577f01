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
    // The next line typed at the prompt; false at the end of input. Output that arrives
    // meanwhile goes through `printer`, above the line being typed.
    std::function<bool(std::string &line, CPrinter &printer)> readPromptLine;
    // Keeps a typed line in the prompt's history.
    std::function<void(const std::string &line)> rememberLine;
    // Asks for the password without echo; false when none could be read.
    std::function<bool(std::string &secret)> readSecret;
    // Waits until the user asks to stop (Ctrl-C) or timeoutMs passed (negative: no limit);
    // true when a stop was asked for, now or earlier.
    std::function<bool(int32_t timeoutMs)> waitForStop;
    // An environment variable; false when it is not set.
    std::function<bool(const char *name, std::string &value)> readVariable;
    // A profile's text by its name, and whether its file is private (mode 0600); false with
    // `error` when it cannot be read.
    std::function<bool(const std::string &name, std::string &text, bool &bPrivate,
                       std::string &error)>
        readProfile;
    // A whole file, and whether it is private; false with `error`.
    std::function<bool(const std::string &path, std::string &text, bool &bPrivate,
                       std::string &error)>
        readFile;
    // Whether a TCP connection to HOST:PORT can be made: empty, or why not.
    std::function<std::string(const std::string &host, uint16_t port)> probeServer;
};

// The exit statuses, few and stable: scripts tell the failures apart by them.
const int kCommandFailedStatus = 1;  // a command returned another code than 0
const int kUsageStatus = 2;          // bad arguments, no password or user, a bad profile
const int kNoConnectionStatus = 3;   // no login answer: the gateway or balance server failed
const int kLoginRefusedStatus = 4;   // the gateway refused the login
const int kInterruptedStatus = 130;  // Ctrl-C (or SIGTERM) ended a wait

// Returns the exit status: 0 when every command returned 0, else one of the above; a stop
// wins over a failure, a failed login over the commands (which then do not run).
int RunCli(const SCliOptions &options, SCliEnvironment &env);
