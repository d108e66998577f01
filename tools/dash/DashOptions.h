// tarvo-dash's command line, and where its password comes from.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "common/LoginTls.h"

struct SDashOptions {
    std::string strHost;  // the gateway, or the balance server with bBalance
    uint16_t nPort = 0;
    bool bBalance = false;
    SLoginTls tls;
    std::string strUser;
    std::string strPasswordFile;  // empty: the password is in kPasswordVariable
    std::string strWebHost;       // the web service of the device tree; empty: the balance table's
    uint16_t nWebPort = 0;
    uint16_t nListenPort = 0;  // 0: a free port
    std::string strTiles;      // the map's tile URL template; empty: no tiles, the grid alone
    bool bDebug = false;
};

// Reads the command line into `options`. Returns -1 when the program should go on, else its
// exit status: 0 after --help (printed to `out`), 2 for bad arguments (explained on `err`).
int ParseDashOptions(int argc, const char *const *argv, SDashOptions &options, std::ostream &out,
                     std::ostream &err);

// The password: the first line of --password-file (a file only its owner may read), else the
// environment variable. False with `error` set when neither gives one.
bool ReadDashPassword(const SDashOptions &options, std::string &password, std::string &error);
