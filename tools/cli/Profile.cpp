#include "cli/Profile.h"

#include <set>

#include <json/json.h>

#include "cli/JsonView.h"

bool IsProfileName(const std::string &name) {
    // Refusing a leading dot also rules out "." and "..", and the set below has no slash.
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
    const std::set<std::string> known = {"server", "user", "password", "balance",
                                         "tls", "webtls", "tlscafile", "tlsname"};
    std::string unknown;
    for (const std::string &name : value.getMemberNames())
        if (!known.count(name)) unknown += (unknown.empty() ? "\"" : ", \"") + name + "\"";
    if (!unknown.empty()) {
        error = "unknown members " + unknown +
                " (a profile holds \"server\", \"user\", \"balance\", \"tls\", \"webtls\", "
                "\"tlscafile\", \"tlsname\" and \"password\")";
        return false;
    }
    const struct {
        const char *pszName;
        std::string *pText;
    } texts[] = {{"server", &profile.strServer},
                 {"user", &profile.strUser},
                 {"password", &profile.strPassword},
                 {"tlscafile", &profile.tls.strCaFile},
                 {"tlsname", &profile.tls.strName}};
    for (const auto &member : texts) {
        if (!value.isMember(member.pszName)) continue;
        if (!value[member.pszName].isString()) {
            error = std::string("\"") + member.pszName + "\" is not a text";
            return false;
        }
        *member.pText = value[member.pszName].asString();
    }
    const struct {
        const char *pszName;
        bool *pFlag;
    } flags[] = {{"balance", &profile.bBalance}, {"tls", &profile.tls.bTls},
                 {"webtls", &profile.tls.bWebTls}};
    for (const auto &member : flags) {
        if (!value.isMember(member.pszName)) continue;
        if (!value[member.pszName].isBool()) {
            error = std::string("\"") + member.pszName + "\" is not true or false";
            return false;
        }
        *member.pFlag = value[member.pszName].asBool();
    }
    profile.bHasPassword = value.isMember("password");
    if (profile.bHasPassword && !bPrivate) {
        profile.strPassword.clear();
        error = "it holds a password but others may read it (chmod 600 it, or remove the password)";
        return false;
    }
    return true;
}
