#include "support/Text.h"
#include "tarvo/TarvoLib.h"
#include "web/JsonRequest.h"
#include "web/UrlSecrets.h"
#include "web/WebAnswer.h"
#include "web/WebError.h"
#include "web/WebRequest.h"

bool GetJsonRequest(const char *pszUrl, Json::Value &jAnswer, Json::Value &jError,
                    const SWebRequestOption &option, EWebOutcome *pOutcome) {
    const std::string url = pszUrl ? pszUrl : "";
    std::string response;
    const EWebOutcome outcome = RunWebRequest(pszUrl, response, option);
    if (pOutcome) *pOutcome = outcome;
    if (outcome != WEB_ANSWERED) {
        SetWebFailure(jError, outcome, option.bounds, MaskUrlSecrets(url), response);
        return false;
    }
    std::string body;
    if (!TakeBodyAfterHeader(url, response, body)) {
        SetWebError(jError, RC_BAD_RESPONSE, "errorsource", ShownInError(url, response));
        return false;
    }
    body = Utf8ToAnsiString(body);
    LogWebResult("GetJsonRequest ", url, body);
    if (ParseWebAnswer(body, jAnswer)) return true;
    SetWebError(jError, RC_PARSE_ERROR, "errorcontent", ShownInError(url, body));
    return false;
}
