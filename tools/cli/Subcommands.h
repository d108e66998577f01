// The everyday jobs as subcommands: each builds its commands on the same JSON path as a
// command typed by hand, with the "param" members of the command it sends.
#pragma once

#include <json/json.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SJob {
    std::string strName;
    Json::Value jStart;     // the command that starts the job
    Json::Value jStop;      // the command that ends it; null for a one-shot query
    bool bFollows = false;  // its data keeps arriving until it is stopped
    std::vector<std::string> vecAfter;  // JSON commands given after it, run after its start
};

// Seconds that a stopping command waits for its answer: the session is ending anyway.
const int32_t kStopWaitSeconds = 5;

class CSubcommands {
public:
    // Adds the subcommands and their options to the parser; `checkCommand` checks the JSON
    // commands that follow a subcommand.
    CSubcommands(CLI::App &app, const std::function<std::string(const std::string &)> &checkCommand);
    ~CSubcommands();
    CSubcommands(const CSubcommands &) = delete;
    CSubcommands &operator=(const CSubcommands &) = delete;

    // After parsing: the jobs of the subcommands given, in the order given.
    std::vector<SJob> Jobs() const;

private:
    struct SParsed;
    CLI::App *m_pApp;
    std::vector<std::unique_ptr<SParsed>> m_vecParsed;
};
