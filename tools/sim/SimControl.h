// The simulator's control lines ("garbage 12", "fleet alarm", ...), read by one parser. Each
// part of the simulator adds its lines with the arguments they take and their checks; this
// class splits a line into words, lets CLI11 read the arguments, runs the line and answers
// it, naming the line: "ok [LINE]", "ok [LINE]: DETAIL" or "error [LINE]: REASON". Arguments
// named PASSWORD are shown as *** wherever a line is named.
#pragma once

#include <json/json.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// What a line did: its detail may hold several lines (a roster), or nothing.
struct SSimAnswer {
    bool bOk = true;
    std::string strDetail;
};
SSimAnswer SimOk(const std::string &detail = std::string());
SSimAnswer SimError(const std::string &reason);

typedef std::function<SSimAnswer()> SimControlAction;
// Adds the line's arguments (and nested words such as "fleet account") to its parser, which
// lives as long as the returned action is run.
typedef std::function<SimControlAction(CLI::App &line)> SimControlDefinition;

class CSimControl {
public:
    // Knows "help" and "quit" from the start.
    CSimControl();

    // `bRestIsText`: the line's last argument is the rest of the line as written (JSON, with
    // its blanks).
    void Add(const std::string &word, const std::string &help, SimControlDefinition define,
             bool bRestIsText = false);

    // The usual shapes of a line: its one argument, the rest of the line, as JSON; a result
    // code (any 32-bit integer); one word out of `choices`.
    void AddJsonLine(const std::string &word, const std::string &help,
                     std::function<SSimAnswer(const Json::Value &json)> run);
    void AddCodeLine(const std::string &word, const std::string &help,
                     std::function<void(int32_t code)> run);
    void AddChoiceLine(const std::string &word, const std::string &help,
                       const std::vector<std::string> &choices,
                       std::function<void(const std::string &choice)> run);

    // Runs one line and writes its answer; nothing for an empty line or a # comment. False
    // for "quit" (after its answer).
    bool Run(const std::string &line, std::ostream &out);

    // Every line with its arguments and what it does, one per line.
    std::string Listing() const;

private:
    struct SLine {
        std::string strHelp;
        SimControlDefinition define;
        bool bRestIsText;
    };
    std::map<std::string, SLine> m_lines;
};

// ---- arguments, each read into the value the returned pointer holds -----------------------

// A required word.
std::shared_ptr<std::string> SimTextArgument(CLI::App &line, const std::string &name,
                                             const std::string &help);
// A required whole number from `min` to `max`.
std::shared_ptr<int64_t> SimNumberArgument(CLI::App &line, const std::string &name, int64_t min,
                                           int64_t max, const std::string &help);
// A required JSON value.
std::shared_ptr<Json::Value> SimJsonArgument(CLI::App &line, const std::string &name,
                                             const std::string &help);
// A required word out of `choices`.
std::shared_ptr<std::string> SimChoiceArgument(CLI::App &line, const std::string &name,
                                               const std::vector<std::string> &choices,
                                               const std::string &help);
