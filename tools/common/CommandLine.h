// Reading a tool's command line, with the same answers to --help and to mistakes in every tool.
#pragma once

#include <ostream>

#include <CLI/CLI.hpp>

// Parses the arguments into `app`'s options. --help prints the help to `out` and gives 0; a
// mistake is printed to `err`, with a pointer to --help, and gives 2; -1 when the program goes
// on.
int ParseCommandLine(CLI::App &app, int argc, const char *const *argv, std::ostream &out,
                     std::ostream &err);
