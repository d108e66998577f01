/*
 * Builds the error object for a failed request from a code, a fixed cause text and one
 * caller-named member.
 */
#include "web/WebError.h"

#include "tarvo/TarvoLib.h"

namespace {

const char *CauseOf(int32_t code) {
    switch (code) {
    case RC_PARSE_ERROR:
        return "Parse json exception!";
    case RC_REQUEST_FAILED:
        return "request server failed!";
    case RC_BAD_RESPONSE:
        return "webRequest invalid result";
    // Null tells SetWebError to leave "errorcause" alone.
    default:
        return nullptr;
    }
}

}  // namespace

void SetWebError(Json::Value &jError, int32_t code, const char *pszMember,
                 const std::string &text) {
    jError["errorcode"] = code;
    if (const char *cause = CauseOf(code)) jError["errorcause"] = cause;
    jError[pszMember] = text;
}
