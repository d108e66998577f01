// The JSON requests of the web services: one exchange, the body taken out, converted to local
// text, logged and parsed. Result codes: 0, 3 (stop flag found set after the exchange), 207
// (not JSON), 208 (the exchange failed, or its answer passed the limit of its bounds), 209 (no
// blank line after the header), 206 (the deadline of its bounds passed first). An answer
// refused for its size or deadline leaves the error object that says so (WebError.h)
// as the JSON answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <json/json.h>

#include "web/WebRequest.h"
#include "web/WebRequestOption.h"

// As the options say; the body after the first blank line, converted whatever the header says,
// status not checked. False when the error object was filled; *pOutcome (when given) receives
// the exchange's outcome.
bool GetJsonRequest(const char *pszUrl, Json::Value &jAnswer, Json::Value &jError,
                    const SWebRequestOption &option, EWebOutcome *pOutcome = nullptr);

// GET with an inactivity limit of nTimeout seconds (0: 30). A non-zero "errorcode" of the answer
// moves to "servercode" and becomes 3. The body of an error page is parsed too. `tls` verifies
// the server of an "https://" URL.
int32_t GetRequest(const char *pszUrl, Json::Value &jAnswer, const std::atomic<bool> *pbStop,
                   int32_t nTimeout, const SWebBounds &bounds = SWebBounds(),
                   const SWebTls &tls = SWebTls());

// GET of a text body; a status other than 200 gives 208.
int32_t GetRequest(const char *pszUrl, std::string &strBody, const std::atomic<bool> *pbStop,
                   int32_t nTimeout, const SWebBounds &bounds = SWebBounds(),
                   const SWebTls &tls = SWebTls());

// POST of a JSON body followed by its terminating zero, which Content-Length counts. A non-zero
// "errorcode" of the answer is copied to "servercode".
int32_t PostRequest(const char *pszUrl, const std::string &strBody, Json::Value &jAnswer,
                    const std::atomic<bool> *pbStop, bool bFormType,
                    const SWebBounds &bounds = SWebBounds(), const SWebTls &tls = SWebTls());
