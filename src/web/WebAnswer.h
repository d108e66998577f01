// What the JSON request functions share: log lines, taking the body, parsing, the stop flag.
#pragma once

#include <atomic>
#include <string>

#include <json/json.h>

#include "web/WebRequest.h"

// "<prefix><url> result:<first 1024 characters of text>"; the URL's secrets masked, and the
// text left out when the URL holds a password (its answer holds the session key).
void LogWebResult(const char *pszPrefix, const std::string &url, const std::string &text);

// "<prefix><raw response>", the response left out as above.
void LogRawResponse(const char *pszPrefix, const std::string &url, const std::string &response);

// The text as an error object may carry it: hidden when the URL holds a password, as the
// answer to such a request may hold the session key.
std::string ShownInError(const std::string &url, const std::string &text);

// Replaces the answer with the parsed text; a text that does not parse leaves it null.
bool ParseWebAnswer(const std::string &text, Json::Value &jAnswer);

// The text after the blank line that ends the header, its chunks joined when the answer is
// chunked; false, logged as an invalid result, when there is none. Once the body is taken the
// response is freed, so the two are not held together while the body is converted.
bool TakeBodyAfterHeader(const std::string &url, std::string &response, std::string &body);

// The result code of an exchange that gave no answer. An answer refused for its size or its
// deadline, and a server refused by TLS, put the error object that says so in *pjAnswer, when
// given; `response` as RunWebRequest left it.
int32_t NoAnswerCode(EWebOutcome outcome, const char *pszUrl, const SWebBounds &bounds,
                     const std::string &response, Json::Value *pjAnswer);

// True when the caller's stop flag is given and set.
bool StopFlagSet(const std::atomic<bool> *pbStop);
