/*
 * Overwrites secret values inside JSON in place, so a caller that still needs the real values must
 * pass a copy. Commands and results share the recursive search for passwords and differ in where
 * they look for the web key.
 */
#include "cli/Secrets.h"

#include "cli/JsonView.h"

const char kMaskedSecret[] = "***";

namespace {

const char kLoginKeyCommand[] = "getloginkey";

bool MaskMember(Json::Value &object, const char *name) {
    if (!object.isObject() || !object.isMember(name)) return false;
    object[name] = kMaskedSecret;
    return true;
}

bool MaskPasswords(Json::Value &value) {
    bool masked = false;
    if (value.isObject()) {
        for (const std::string &name : value.getMemberNames()) {
            if (name == "password" || name == "pass") {
                // Replaces the whole value, whatever its type, so nothing nested under such a
                // member is left.
                value[name] = kMaskedSecret;
                masked = true;
            } else {
                // The recursive call stands first so that it runs even when something is masked
                // already; the other way round, || would skip the remaining members.
                masked = MaskPasswords(value[name]) || masked;
            }
        }
    } else if (value.isArray()) {
        for (Json::Value &element : value) masked = MaskPasswords(element) || masked;
    }
    return masked;
}

bool IsLoginKeyDelivery(const Json::Value &value) {
    return value.isObject() && value["key"].isString() &&
           value["key"].asString() == kLoginKeyCommand;
}

}  // namespace

bool MaskCommandSecrets(Json::Value &command) {
    bool masked = MaskPasswords(command);
    // Looks only inside "param", since the "key" at the top is the command's own name.
    if (command.isObject() && command.isMember("param"))
        masked = MaskMember(command["param"], "key") || masked;
    return masked;
}

void MaskResultSecrets(const std::string &originKey, Json::Value &result) {
    MaskPasswords(result);
    if (originKey == kLoginKeyCommand) MaskMember(result, "data");
    if (IsLoginKeyDelivery(result) && result.isMember("response"))
        MaskMember(result["response"], "data");
}

bool MayKeepInHistory(const std::string &line) {
    Json::Value command;
    if (ParseJsonText(line, command)) return !MaskCommandSecrets(command);
    // Not JSON: its members cannot be told apart, so any hint of a secret keeps it out.
    size_t firstKey = line.find("\"key\"");
    bool secondKey =
        firstKey != std::string::npos && line.find("\"key\"", firstKey + 1) != std::string::npos;
    // One "key" is the command's name; a second may be the web key in "param". "pass" also matches
    // "password".
    return line.find("pass") == std::string::npos && !secondKey;
}
