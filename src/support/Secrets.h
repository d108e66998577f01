// What counts as a secret wherever the library writes a text that a person may read (the
// debug channel, the log files, error objects), and how a masked secret shows there.
#pragma once

#include <string>

#include <json/json.h>

// Shown in place of a secret's value.
extern const char kSecretMask[];

// "password", "pass", "userpassword" or "key", in any letter case.
bool IsSecretName(const std::string &name);
// False when `text` cannot hold a secret name in any letter case: a look that spares parsing
// a text that has nothing to mask.
bool MayHoldSecretName(const std::string &text);

// Replaces the value of every member with a secret name, at any depth of `value`, by the
// mask; true when one was replaced.
bool MaskSecretMembers(Json::Value &value);

// A JSON text as a log line shows it: written again from its parse with its secrets masked
// (keeping a final line end) when it has any; any other text as it is.
std::string MaskedJsonText(const std::string &text);
