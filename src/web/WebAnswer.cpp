/*
 * Holds the steps that come after an exchange: taking the body out of the response, parsing it,
 * logging it and turning a failed outcome into a result code. The log functions and ShownInError
 * ask UrlHoldsPassword about the request's URL, since the URL decides whether the answer may be
 * shown.
 */
#include "web/WebAnswer.h"

#include "support/Json.h"
#include "support/Log.h"
#include "support/Secrets.h"
#include "web/HttpResponse.h"
#include "web/UrlSecrets.h"
#include "web/WebError.h"

namespace {

const size_t kLoggedAnswerMax = 1024;

}  // namespace

void LogWebResult(const char *pszPrefix, const std::string &url, const std::string &text) {
    // Checked first so that no masking or copying is done while the debug channel is closed.
    if (!DebugChannelOpen()) return;
    if (UrlHoldsPassword(url))
        DebugLog(pszPrefix, MaskUrlSecrets(url), " result:", kSecretMask);
    else
        DebugLog(pszPrefix, MaskUrlSecrets(url), " result:", text.substr(0, kLoggedAnswerMax));
}

std::string ShownInError(const std::string &url, const std::string &text) {
    return UrlHoldsPassword(url) ? kSecretMask : text;
}

void LogRawResponse(const char *pszPrefix, const std::string &url, const std::string &response) {
    if (!DebugChannelOpen()) return;
    if (UrlHoldsPassword(url))
        DebugLog(pszPrefix, kSecretMask);
    else
        DebugLog(pszPrefix, response);
}

bool ParseWebAnswer(const std::string &text, Json::Value &jAnswer) {
    // Parsed into a local, so a failed parse leaves the answer null and not half filled; swapping
    // it in avoids a copy.
    Json::Value parsed;
    if (!ParseJson(text, parsed)) {
        jAnswer = Json::Value();
        return false;
    }
    jAnswer.swap(parsed);
    return true;
}

bool TakeBodyAfterHeader(const std::string &url, std::string &response, std::string &body) {
    size_t bodyStart = HttpBodyOffset(response);
    if (bodyStart == std::string::npos) {
        LogRawResponse("webRequest invalid result:", url, response);
        return false;
    }
    body = HttpBody(response, bodyStart);
    // Swapping with an empty temporary gives the buffer back, where clear() would usually keep its
    // capacity. On the failing path above, the response is left as it was.
    std::string().swap(response);
    return true;
}

int32_t NoAnswerCode(EWebOutcome outcome, const char *pszUrl, const SWebBounds &bounds,
                     const std::string &response, Json::Value *pjAnswer) {
    // A plain WEB_FAILED leaves the caller's answer untouched. The other failures arise after
    // RunWebRequest has checked the URL for null, so building a string from pszUrl below is valid.
    if (pjAnswer && outcome != WEB_FAILED) {
        *pjAnswer = Json::Value(Json::objectValue);
        SetWebFailure(*pjAnswer, outcome, bounds, MaskUrlSecrets(pszUrl), response);
    }
    return WebFailureCode(outcome);
}

bool StopFlagSet(const std::atomic<bool> *pbStop) {
    // The acquire load pairs with a release store by the thread that sets the flag, making what it
    // wrote earlier visible here.
    return pbStop && pbStop->load(std::memory_order_acquire);
}
