// The error object with which a failed web request is reported to the application.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

// Sets "errorcode" and the "errorcause" of the request codes 207, 208 and 209, and `pszMember`
// ("errorsource" or "errorcontent") to `text`. Members the case does not set stay as they were.
void SetWebError(Json::Value &jError, int32_t code, const char *pszMember, const std::string &text);
