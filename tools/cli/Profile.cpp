#include "cli/Profile.h"

#include <json/json.h>

#include "cli/JsonView.h"

bool IsProfileName(const std::string &name) {
    if (name.empty() || name[0] == '.' || name.size() > 64) return false;
    return name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
               "-_.") == std::string::npos;
}

bool ReadProfile(const std::string &text, bool bPrivate, SProfile &profile, std::string &error) {
    Json::Value value;
    std::string where;
    if (!ParseJsonText(text, value, &where)) {
        error = "not JSON: " + where;
        return false;
    }
    if (!value.isObject()) {
        error = "not a JSON object";
        return false;
    }
    std::string unknown;
    for (const std::string &name : value.getMemberNames())
        if (name != "server" && name != "user" && name != "password" && name != "balance")
            unknown += (unknown.empty() ? "\"" : ", \"") + name + "\"";
    if (!unknown.empty()) {
        error = "unknown members " + unknown +
                " (a profile holds \"server\", \"user\", \"balance\" and \"password\")";
        return false;
    }
    const struct {
        const char *pszName;
        std::string *pText;
    } texts[] = {{"server", &profile.strServer},
                 {"user", &profile.strUser},
                 {"password", &profile.strPassword}};
    for (const auto &member : texts) {
        if (!value.isMember(member.pszName)) continue;
        if (!value[member.pszName].isString()) {
            error = std::string("\"") + member.pszName + "\" is not a text";
            return false;
        }
        *member.pText = value[member.pszName].asString();
    }
    if (value.isMember("balance") && !value["balance"].isBool()) {
        error = "\"balance\" is not true or false";
        return false;
    }
    profile.bBalance = value.get("balance", false).asBool();
    profile.bHasPassword = value.isMember("password");
    if (profile.bHasPassword && !bPrivate) {
        profile.strPassword.clear();
        error = "it holds a password but others may read it (chmod 600 it, or remove the password)";
        return false;
    }
    return true;
}
