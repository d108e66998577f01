// The command text as it is logged: as the application wrote it, secrets masked.
#pragma once

#include <string>

#include <json/json.h>

// `text` is the command as received, `command` its parse. The values of "password", "pass"
// and "key" inside "param" show as "***"; everything else is kept byte for byte.
std::string MaskCommandText(const std::string &text, const Json::Value &command);
