// tarvo-cli's command line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/CommandBuilder.h"
#include "cli/Subcommands.h"

// Room for a command's result text: as much as the largest results the library hands out.
const uint32_t kDefaultBufferSize = 5 * 1024 * 1024;
const uint32_t kMaxBufferSize = 1024 * 1024 * 1024;

struct SCliOptions {
    SLoginOptions login;          // its server is set by SetServer, from --server or the profile
    std::string strServer;        // --server as given
    std::string strProfile;       // --profile NAME
    std::string strPasswordFile;  // --password-file FILE, "-" for standard input
    ECliOutput eOutput = OUTPUT_HUMAN;
    bool bVersion = false;
    bool bDebug = false;
    bool bNoBalance = false;               // --no-balance: the server is the gateway
    uint32_t nCount = 0;                   // --count: stop following after this many events
    uint32_t nBufferSize = kDefaultBufferSize;
    int32_t nForSeconds = -1;              // --for; -1 when not given
    std::vector<std::string> vecCommands;  // JSON commands given as arguments
    std::vector<SJob> vecJobs;             // subcommands, in the order given
};

// Reads the command line into `options`. Returns -1 when the program should go on, else its
// exit status: 0 after --help (printed to `out`), 2 for bad arguments (explained on `err`).
int ParseArguments(int argc, const char *const *argv, SCliOptions &options, std::ostream &out,
                   std::ostream &err);

// The subcommands and every option name, for completion at the prompt.
std::vector<std::string> ArgumentWords();

// A line typed at the prompt that is not JSON, read as subcommands with their options
// ("lastgps --device 7"): their jobs, or false with the reason on `err`.
bool ParsePromptLine(const std::string &line, std::vector<SJob> &jobs, std::ostream &err);

// HOST:PORT into the login options; false when it is not HOST:PORT with a port from 1 to 65535.
bool SetServer(SLoginOptions &login, const std::string &server);
