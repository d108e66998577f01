#include <algorithm>

#include "tarvo/TarvoLib.h"
#include "web/HttpResponse.h"
#include "web/JsonRequest.h"
#include "web/ServerCode.h"
#include "web/WebAnswer.h"
#include "web/WebRequest.h"

namespace {

const uint32_t kDefaultTimeoutMs = 30000;

// A time-out of 0 (or a negative one) means the default; a large one is capped, not wrapped.
uint32_t TimeoutMs(int32_t seconds) {
    if (seconds <= 0) return kDefaultTimeoutMs;
    return uint32_t(std::min<int64_t>(int64_t(seconds) * 1000, UINT32_MAX));
}

// The exchange and the text of both forms: 0 with the text, 208 when the exchange failed, 3
// when the stop flag was found set after it, 209 when the header has no blank line, and an
// answer refused for its size (208) or deadline (206) as NoAnswerCode gives it. When
// ParseHttpResponse takes no body, the text after the blank line is taken: whatever the status
// with `bAnyStatus`, else only after a 200 (another status gives 208).
int32_t FetchText(const char *pszUrl, const std::atomic<bool> *pbStop, int32_t nTimeout,
                  const SWebBounds &bounds, const SWebTls &tls, bool bAnyStatus,
                  std::string &text, Json::Value *pjAnswer) {
    SWebRequestOption option;
    option.bBlock = false;
    option.bPost = false;
    option.dwTimeout = TimeoutMs(nTimeout);
    option.pbStop = pbStop;
    option.bounds = bounds;
    option.tls = tls;
    std::string response;
    const EWebOutcome outcome = RunWebRequest(pszUrl, response, option);
    if (outcome != WEB_ANSWERED) return NoAnswerCode(outcome, pszUrl, bounds, response, pjAnswer);
    if (StopFlagSet(pbStop)) return RC_FAILED;
    const std::string url = pszUrl;
    if (!ParseHttpResponse(response, text)) {
        if (!bAnyStatus && !HttpStatusIs200(response)) {
            LogRawResponse("WebRequest error result:", url, response);
            return RC_REQUEST_FAILED;
        }
        if (!TakeBodyAfterHeader(url, response, text)) return RC_BAD_RESPONSE;
    }
    LogWebResult("Get Request ", url, text);
    return RC_OK;
}

}  // namespace

int32_t GetRequest(const char *pszUrl, Json::Value &jAnswer, const std::atomic<bool> *pbStop,
                   int32_t nTimeout, const SWebBounds &bounds, const SWebTls &tls) {
    std::string text;
    int32_t result = FetchText(pszUrl, pbStop, nTimeout, bounds, tls, true, text, &jAnswer);
    if (result != RC_OK) return result;
    if (!ParseWebAnswer(text, jAnswer)) return RC_PARSE_ERROR;
    MoveServerCode(jAnswer);
    return RC_OK;
}

int32_t GetRequest(const char *pszUrl, std::string &strBody, const std::atomic<bool> *pbStop,
                   int32_t nTimeout, const SWebBounds &bounds, const SWebTls &tls) {
    std::string text;
    int32_t result = FetchText(pszUrl, pbStop, nTimeout, bounds, tls, false, text, nullptr);
    if (result == RC_OK) strBody = text;
    return result;
}
