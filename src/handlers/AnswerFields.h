// The members of gateway answers that the stream and query handlers look at.
#pragma once

#include <cstdint>

#include <json/json.h>

// "errorcode" of an object as an unsigned integer; 3 when absent or of another type.
uint32_t ErrorCodeOf(const Json::Value &object);
// ErrorCodeOf the answer's "response".
uint32_t ResponseErrorCode(const Json::Value &answer);
// "z", the format of the answer's "response"; 1 when absent or of another type.
uint32_t ZipFormatOf(const Json::Value &answer);
// True when the answer's "response" is an object or null (also when the answer has none).
bool HasObjectResponse(const Json::Value &answer);
