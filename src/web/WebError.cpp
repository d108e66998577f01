/*
 * Builds the error object for a failed request from its result code or its outcome. SetWebFailure
 * maps the outcome to a code, lets SetWebError fill in the general members and then replaces the
 * cause where the outcome has a more exact one.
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
    default:
        // Null means that the code has no fixed text, and SetWebError then leaves "errorcause"
        // alone.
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

int32_t WebFailureCode(EWebOutcome outcome) {
    return outcome == WEB_LATE ? RC_TIMEOUT : RC_REQUEST_FAILED;
}

void SetWebFailure(Json::Value &jError, EWebOutcome outcome, const SWebBounds &bounds,
                   const std::string &source, const std::string &response) {
    // Must come first, as it writes the general cause that the branches below overwrite. With the
    // default limit, "request server failed!" becomes "answer larger than 16777216 bytes"; a plain
    // WEB_FAILED keeps the general text. The deadline's code has no general text, so its cause
    // comes from the branch below alone.
    SetWebError(jError, WebFailureCode(outcome), "errorsource", source);
    if (outcome == WEB_TOO_LARGE)
        jError["errorcause"] = "answer larger than " + std::to_string(bounds.nAnswerLimit) + " bytes";
    else if (outcome == WEB_LATE)
        jError["errorcause"] = "no whole answer within " + std::to_string(bounds.dwDeadline) + " ms";
    else if (outcome == WEB_TLS_REFUSED)
        jError["errorcause"] = response;
}
