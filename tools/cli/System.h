// tarvo-cli's calls into the operating system: the terminal, the stop signals, the clock and
// the home folder. Nothing else in the program calls the system directly.
#pragma once

#include <cstdint>
#include <string>

#include "cli/CallbackFormat.h"

bool StdinIsTerminal();

// From now on Ctrl-C (SIGINT) and SIGTERM ask the program to stop and end a read that waits
// for input; a second one ends the program at once. Call it before any other thread starts.
void InstallStopSignals();

// A descriptor that turns readable when a stop is asked for (for a prompt's own wait).
int StopSignalFd();
// Takes back a Ctrl-C (SIGINT) so that it clears the prompt's line instead of ending the
// program; false when there is none, or when SIGTERM asked for the end.
bool TakeInterrupt();

// The next line of standard input, without its newline. False at the end of input, or when a
// stop was asked for.
bool ReadInputLine(std::string &line);

// Writes the prompt on stderr and reads one line from the terminal with echo off. False when
// no line was read (end of input, or Ctrl-C).
bool ReadSecret(const char *prompt, std::string &secret);

// Waits until a stop was asked for or timeoutMs passed (negative: no limit); true when a stop
// was asked for, now or earlier.
bool WaitForStop(int32_t timeoutMs);

SClockTime LocalClockNow();

// The prompt's history file in the home folder; empty when there is no home folder.
std::string HistoryFilePath();

// The profile NAME's file: $XDG_CONFIG_HOME/tarvo/NAME.json when that is an absolute path,
// else ~/.config/tarvo/NAME.json; empty when there is no home folder.
std::string ProfilePath(const std::string &name);

// A TCP connection to HOST:PORT (IPv4, as the library connects), made and closed at once:
// empty when it could be made, else why not ("connection refused", "HOST does not resolve",
// "no answer within 1 s").
std::string ProbeServer(const std::string &host, uint16_t port);
