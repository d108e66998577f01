/*
 * Compares whole member names with a short list and overwrites matching values in place, without
 * descending into nested objects.
 */
#include "support/Secrets.h"

#include "support/Text.h"

const char kSecretMask[] = "***";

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
    // getMemberNames returns a copy of the names, so assigning to members does not disturb the
    // loop.
    for (const std::string &name : object.getMemberNames()) {
        if (!IsSecretName(name)) continue;
        object[name] = kSecretMask;
        masked = true;
    }
    return masked;
}
