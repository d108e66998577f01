// The lines of --json output that tarvo-cli builds itself, besides the callbacks': each a
// compact JSON object with a fixed set of members, so that scripts can read every line alike.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "cli/CallbackFormat.h"
#include "cli/CommandBuilder.h"

// The command as a result line shows it: always an object with a "key" (null when there is
// none). A command that is a JSON object shows as given, secrets masked; any other text as
// {"key": null, "error": why it is no command}, since its secrets cannot be found.
Json::Value ShownCommand(const SPreparedCommand &prepared);

// {"type": "result", "time", "command", "result", "name" (null for a code the library does
// not define), "handle", "extra", "output" (JSON, a text, or null)}.
std::string ResultJsonLine(const SClockTime &time, const Json::Value &command, int32_t code,
                           uint32_t handle, int32_t extra, const Json::Value &output);

// How tarvo-cli's own login ended.
struct SLoginOutcome {
    const char *pszOutcome;  // "accepted", "refused", "noconnection" or "interrupted"
    int nStatus;             // the exit status it leads to (0 when accepted)
    std::string strMessage;  // what tarvo-cli said on the error output; empty when accepted
    std::string strAnswer;   // the gateway's answer, secrets masked; empty when none came
};

// {"type": "login", "time", "server" ("HOST:PORT"), "balance", "user", "outcome", "status",
// "message", "answer" (JSON, or null)}.
std::string LoginJsonLine(const SClockTime &time, const SLoginOptions &login,
                          const SLoginOutcome &outcome);
