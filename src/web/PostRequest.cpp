/*
 * Posts a JSON body and turns the answer into a Json::Value and a result code. The steps run in a
 * fixed order: exchange, stop flag, body, text conversion, log, parse, server code; the first one
 * that fails decides the code returned.
 */
#include "support/Text.h"
#include "tarvo/TarvoLib.h"
#include "web/JsonRequest.h"
#include "web/ServerCode.h"
#include "web/WebAnswer.h"
#include "web/WebRequest.h"

namespace {

const uint32_t kPostTimeoutMs = 30000;

}  // namespace

int32_t PostRequest(const char *pszUrl, const std::string &strBody, Json::Value &jAnswer,
                    const std::atomic<bool> *pbStop, bool bFormType, const SWebBounds &bounds,
                    const SWebTls &tls) {
    SWebRequestOption option;
    // Non-blocking mode is what makes the connect limit, the stop flag during connecting and the
    // inactivity time-out work.
    option.bBlock = false;
    option.bPost = true;
    // Borrowed from strBody, which outlives the exchange; with a body of "{}" the length below is
    // 3.
    option.pszBody = strBody.c_str();
    // The terminating zero goes out too, and Content-Length counts it.
    option.nBodyLen = uint32_t(strBody.size() + 1);
    option.dwTimeout = kPostTimeoutMs;
    option.bFormType = bFormType;
    option.pszHeader = "Content-Type: application/json;\r\n";
    option.pbStop = pbStop;
    option.bounds = bounds;
    option.tls = tls;
    std::string response;
    const EWebOutcome outcome = RunWebRequest(pszUrl, response, option);
    if (outcome != WEB_ANSWERED) return NoAnswerCode(outcome, pszUrl, bounds, response, &jAnswer);
    // A stop discards even a complete answer and leaves jAnswer as the caller passed it.
    if (StopFlagSet(pbStop)) return RC_FAILED;

    // pszUrl is not null here, as RunWebRequest reports WEB_FAILED for a null URL and that
    // returned above.
    const std::string url = pszUrl;
    std::string text;
    if (!TakeBodyAfterHeader(url, response, text)) return RC_BAD_RESPONSE;
    // Converted after the chunks are joined, because chunk sizes count the bytes as received.
    text = Utf8ToAnsiString(text);
    LogWebResult("Post Request ", url, text);
    if (!ParseWebAnswer(text, jAnswer)) return RC_PARSE_ERROR;
    CopyServerCode(jAnswer);
    return RC_OK;
}
