// The options a command carries in "param" beside its own arguments: whether the caller waits,
// for how long, where a result goes, and the command's name. Read in this one place, with the
// command's own defaults for the time-out.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

// "timeout" when a command gives none.
struct SRequestDefaults {
    int32_t nWait = 8;      // seconds a blocking call waits
    uint32_t nTimeout = 8;  // sweep passes a handler waits for its answer
};

struct SRequestOptions {
    bool bBlock = false;  // "block" a non-zero integer (or true)
    // "timeout" as signed seconds of a blocking wait, and as unsigned sweep passes of a
    // handler: each the default when "timeout" is absent or does not fit.
    int32_t nWait = 8;
    uint32_t nTimeout = 8;
    uintptr_t nCallback = 0;  // 0 when absent
    uintptr_t nUserData = 0;
    std::string strKey;  // the command's "key", empty when absent
    // "webanswerlimit": bytes a web answer may have; 0 when absent (or 0: the default then).
    uint32_t nAnswerLimit = 0;
    // "svrtls" 1: the web server that "svrip" names is asked over HTTPS.
    bool bServerTls = false;
};

// A command that is no object, or a "param" that is none, gives the defaults.
SRequestOptions ReadRequestOptions(const Json::Value &command,
                                   const SRequestDefaults &defaults = SRequestDefaults());

// The options are the library's own and stay in the process ("callback" and "userdata" are
// addresses in it): takes "block", "timeout", "callback" and "userdata" out of an object
// copied from "param".
void RemoveRequestOptions(Json::Value &object);

// A message that saves its command's options in "saveparam"."param" (read again when the
// message is sent anew) as text for a server: the saved "callback" and "userdata" as 0.
std::string ServerTextOf(const Json::Value &message);
