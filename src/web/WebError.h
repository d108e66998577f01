// The error object with which a failed web request is reported to the application.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

#include "web/WebRequest.h"

// Sets "errorcode" and the "errorcause" of the request codes 207, 208 and 209, and `pszMember`
// ("errorsource" or "errorcontent") to `text`. Members the case does not set stay as they were.
void SetWebError(Json::Value &jError, int32_t code, const char *pszMember, const std::string &text);

// The result code of an exchange that gave no answer: 206 when its deadline passed, else 208.
int32_t WebFailureCode(EWebOutcome outcome);

// The error object of an exchange that gave no answer, "errorsource" the (masked) URL; an
// answer refused for its size or its deadline says so in "errorcause", and a server refused by
// TLS has TLS's reason (`response`, as RunWebRequest leaves it) there.
void SetWebFailure(Json::Value &jError, EWebOutcome outcome, const SWebBounds &bounds,
                   const std::string &source, const std::string &response);
