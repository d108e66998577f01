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

// The exchange of both forms: 0 with the raw response, 208 when it failed, 3 when the stop
// flag was found set after it.
int32_t Exchange(const char *pszUrl, const std::atomic<bool> *pbStop, int32_t nTimeout,
                 std::string &response) {
    SWebRequestOption option;
    option.bBlock = false;
    option.bPost = false;
    option.dwTimeout = TimeoutMs(nTimeout);
    option.pbStop = pbStop;
    if (!WebRequest(pszUrl, response, option)) return RC_REQUEST_FAILED;
    return StopFlagSet(pbStop) ? RC_FAILED : RC_OK;
}

}  // namespace

int32_t GetRequest(const char *pszUrl, Json::Value &jAnswer, const std::atomic<bool> *pbStop,
                   int32_t nTimeout) {
    std::string response;
    int32_t result = Exchange(pszUrl, pbStop, nTimeout, response);
    if (result != RC_OK) return result;
    const std::string url = pszUrl;
    std::string text;
    if (!ParseHttpResponse(response, text) && !TakeBodyAfterHeader(url, response, text))
        return RC_BAD_RESPONSE;
    LogWebResult("Get Request ", url, text);
    if (!ParseWebAnswer(text, jAnswer)) return RC_PARSE_ERROR;
    MoveServerCode(jAnswer);
    return RC_OK;
}

int32_t GetRequest(const char *pszUrl, std::string &strBody, const std::atomic<bool> *pbStop,
                   int32_t nTimeout) {
    std::string response;
    int32_t result = Exchange(pszUrl, pbStop, nTimeout, response);
    if (result != RC_OK) return result;
    const std::string url = pszUrl;
    std::string text;
    if (!ParseHttpResponse(response, text)) {
        if (!HttpStatusIs200(response)) {
            LogRawResponse("WebRequest error result:", url, response);
            return RC_REQUEST_FAILED;
        }
        if (!TakeBodyAfterHeader(url, response, text)) return RC_BAD_RESPONSE;
    }
    LogWebResult("Get Request ", url, text);
    strBody = text;
    return RC_OK;
}
