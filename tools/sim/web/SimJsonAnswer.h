// A web answer that carries one JSON value.
#pragma once

#include <json/json.h>

#include "SimWebServer.h"

// Status 200, "application/json", the value as compact JSON.
SSimWebAnswer SimJsonAnswer(const Json::Value &value);

// What the web services answer: {"errorcode":0, member: value}, or an error's code and cause.
Json::Value SimServiceResult(const char *member, const Json::Value &value);
Json::Value SimServiceError(int code, const char *cause);
