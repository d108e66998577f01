/*
 * Turns a numeric result code into text for a person: its name alone, or one line with its
 * meaning. Both public functions use the same lookup in one constant table and differ in what a
 * code without a row gives: null from one, a line that names the platform as its source from the
 * other. The table never changes, so the calls need no order.
 */
#include "cli/ResultCodes.h"

#include "tarvo/TarvoLib.h"

namespace {

struct SResultText {
    int32_t nCode;
    const char *pszName;
    const char *pszMeaning;
};

// A new library code needs a row here, or it would be shown as the platform's errorcode. The texts
// are string literals, so a pointer handed out stays valid for the whole run.
const SResultText kResults[] = {
    {RC_OK, "RC_OK", "success: the command was carried out or its request queued"},
    {RC_NO_MEMORY, "RC_NO_MEMORY",
     "out of memory: a handler or a gateway frame could not be allocated"},
    {RC_LOGIN_REJECTED, "RC_LOGIN_REJECTED", "the platform refused the login (errorcode 2)"},
    {RC_FAILED, "RC_FAILED",
     "failed: the login was refused, the session cannot send, a frame could not be queued, or a "
     "web request was stopped"},
    {RC_BAD_COMMAND, "RC_BAD_COMMAND",
     "bad command: not a JSON object, no text \"key\", no such command, or a required member is "
     "missing"},
    {RC_NO_RESULT, "RC_NO_RESULT", "no result yet: the request has not been answered"},
    {RC_BAD_HANDLE, "RC_BAD_HANDLE", "bad handle: 0, or it names no live request"},
    {RC_BUFFER_SMALL, "RC_BUFFER_SMALL",
     "the result does not fit in the output buffer (a larger --buffer helps)"},
    {RC_NOT_INIT, "RC_NOT_INIT", "the library is not initialised (\"init\" has not run)"},
    {RC_NOT_CONNECTED, "RC_NOT_CONNECTED",
     "not connected: no gateway session runs (log in first, for instance with --server)"},
    {RC_CONNECTING, "RC_CONNECTING",
     "connecting: the session is started but has no connection to the gateway yet"},
    {RC_TIMEOUT, "RC_TIMEOUT", "timed out: no answer came in time"},
    {RC_PARSE_ERROR, "RC_PARSE_ERROR",
     "parse error: the command or a web answer is not valid JSON"},
    {RC_REQUEST_FAILED, "RC_REQUEST_FAILED",
     "web request failed: no connection, nothing received, or an HTTP status other than 200"},
    {RC_BAD_RESPONSE, "RC_BAD_RESPONSE",
     "bad web response: its header does not end in a blank line"},
    {RC_IN_CALLBACK, "RC_IN_CALLBACK",
     "refused in a callback: the call would wait for the callback thread it was made on"},
};

// Stops at the first match, so a second row with the same code would never be seen.
const SResultText *FindResult(int32_t code) {
    for (const SResultText &result : kResults)
        if (result.nCode == code) return &result;
    return nullptr;
}

}  // namespace

const char *ResultCodeName(int32_t code) {
    const SResultText *result = FindResult(code);
    return result ? result->pszName : nullptr;
}

std::string DescribeResult(int32_t code) {
    const std::string number = std::to_string(code);
    const SResultText *result = FindResult(code);
    // Without a row the number is still shown, as there is no name to print.
    if (!result) return number + ": the platform answered with this errorcode";
    return number + " " + result->pszName + ": " + result->pszMeaning;
}
