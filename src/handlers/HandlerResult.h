// How a handler's stored answer becomes what the application gets.
#pragma once

#include <cstdint>

#include <json/json.h>

// The answer's "response" when it has one that is not null, else the whole answer. Like the
// lookup it stands for, it adds "response":null to an object (or null) answer without one.
Json::Value &PayloadOf(Json::Value &answer);
// The payload's "errorcode" as a signed integer, 0 when it has none (the lookup then adds
// "errorcode":null to an object or null payload) or when the payload is not an object.
int32_t ResultCodeOf(Json::Value &payload);
// The error object that reports a handler's time-out.
Json::Value TimeoutError();
