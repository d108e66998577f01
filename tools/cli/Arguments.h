// tarvo-cli's command line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandBuilder.h"
#include "cli/Subcommands.h"

// Room for a command's result text: as much as the largest results the library hands out.
const uint32_t kDefaultBufferSize = 5 * 1024 * 1024;
const uint32_t kMaxBufferSize = 1024 * 1024 * 1024;

struct SCliOptions {
    SLoginOptions login;
    bool bDebug = false;
    uint32_t nBufferSize = kDefaultBufferSize;
    int32_t nForSeconds = -1;              // --for; -1 when not given
    std::vector<std::string> vecCommands;  // JSON commands given as arguments
    std::vector<SJob> vecJobs;             // subcommands, in the order given
};

// Reads the command line into `options`. Returns -1 when the program should go on, else its
// exit status: 0 after --help (printed to `out`), 2 for bad arguments (explained on `err`).
int ParseArguments(int argc, const char *const *argv, SCliOptions &options, std::ostream &out,
                   std::ostream &err);
