// Secrets kept out of everything tarvo-cli shows or stores.
#pragma once

#include <json/json.h>

#include <string>

extern const char kMaskedSecret[];

// Masks the values of "password" and "pass" members at any depth, and of "key" inside the
// command's "param" (a web session key). True when anything was masked.
bool MaskCommandSecrets(Json::Value &command);

// For results and callback data: "password" and "pass" at any depth, and the web key that
// "getloginkey" hands out (the result's "data", also inside a delivery of that command).
// `originKey` names the command that produced the result; empty when it is not known.
void MaskResultSecrets(const std::string &originKey, Json::Value &result);

// Whether a line typed at the prompt may go into the history: not when it holds a secret, or
// when it is not JSON and may hold one.
bool MayKeepInHistory(const std::string &line);
