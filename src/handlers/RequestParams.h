// How a gateway command turns the members of its "param" into the "parameter" of its request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

struct SIntMember {
    const char *pszName;
    int32_t nDefault;
};

struct STextMember {
    const char *pszName;
    const char *pszDefault;
};

// Which members a request's "parameter" takes, and from where.
struct SParameterShape {
    // Starts as a copy of the whole "param" but for the library's own options (RequestOptions.h);
    // otherwise only the members named here are sent.
    bool bCopyParam;
    // Taken over with whatever value they have; null when "param" lacks them.
    std::vector<const char *> vecCopied;
    // Integers (or booleans) of "param", their default otherwise.
    std::vector<SIntMember> vecInts;
    // Texts of "param", their default otherwise.
    std::vector<STextMember> vecTexts;
};

// The "parameter" of a request: the shape applied to `param`, then "userid" set to `userId`
// (replacing any the application gave).
Json::Value BuildParameter(const Json::Value &param, const SParameterShape &shape,
                           const std::string &userId);

// The member as an integer (or boolean), `fallback` when absent or of another type.
int32_t IntParam(const Json::Value &param, const char *name, int32_t fallback);

// {"module", "operation", "parameter"}.
Json::Value GatewayMessage(const char *module, const char *operation,
                           const Json::Value &parameter);
// The same message as the compact text WriteCompactJson makes of it, written around the
// parameter's text alone; `module` and `operation` are names from the command tables, which
// hold no character a JSON text escapes.
std::string GatewayMessageText(const char *module, const char *operation,
                               const Json::Value &parameter);

