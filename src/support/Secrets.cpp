#include "support/Secrets.h"

#include "support/Json.h"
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

bool MayHoldSecretName(const std::string &text) {
    // Every secret name holds one of these, unless its letters are written as escapes.
    return ContainsIgnoreCase(text, "pass") || ContainsIgnoreCase(text, "key") ||
           text.find("\\u") != std::string::npos;
}

bool MaskSecretMembers(Json::Value &value) {
    bool masked = false;
    ForEachMemberNamed(value, IsSecretName, [&masked](Json::Value &secret) {
        secret = kSecretMask;
        masked = true;
    });
    return masked;
}

std::string MaskedJsonText(const std::string &text) {
    Json::Value value;
    if (!MayHoldSecretName(text) || !ParseJson(text, value) || !MaskSecretMembers(value))
        return text;
    std::string masked = WriteCompactJson(value);
    if (text.empty() || text.back() != '\n') masked.pop_back();  // the writer's line end
    return masked;
}
