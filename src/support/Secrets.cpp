#include "support/Secrets.h"

#include "support/Text.h"

const char SECRET_MASK[] = "***";

namespace {

const char *const kSecretNames[] = {"password", "pass", "userpassword", "key"};

}  // namespace

bool IsSecretName(const std::string &name) {
    for (const char *secret : kSecretNames)
        if (EqualsIgnoreCase(name, secret)) return true;
    return false;
}

bool MaskSecretMembers(Json::Value &object) {
    if (!object.isObject()) return false;
    bool masked = false;
    for (const std::string &name : object.getMemberNames())
        if (IsSecretName(name)) object[name] = SECRET_MASK, masked = true;
    return masked;
}
