// What counts as a secret wherever the library writes a text that a person may read (the
// debug channel, the log files, error objects), and how a masked secret shows there.
#pragma once

#include <string>

#include <json/json.h>

// Shown in place of a secret's value.
extern const char kSecretMask[];

// "password", "pass", "userpassword" or "key", in any letter case.
bool IsSecretName(const std::string &name);

// Replaces the value of every member of `object` with a secret name by the mask; true when
// one was replaced. Anything but an object is left alone.
bool MaskSecretMembers(Json::Value &object);
