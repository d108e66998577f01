#include "cli/CommandBuilder.h"

#include "cli/JsonView.h"
#include "cli/Secrets.h"

namespace {

// Commands that take no callback: they manage the library or read a result by handle.
const char *const kNoCallbackCommands[] = {"init",         "uninit",    "isconnect",
                                           "logoutserver", "getresult", "closehandle"};

// A name not on the list counts as taking a callback, so a new command that takes none must be
// added there. A command without a name gets none.
bool TakesCallback(const std::string &key) {
    if (key.empty()) return false;
    for (const char *name : kNoCallbackCommands)
        if (key == name) return false;
    return true;
}

// Commands whose wait tarvo-cli leaves to the library: the login (its notices are followed
// instead), a wait for a handle's result, and the alarm query whose stored alarms go to the
// command's callback.
const char *const kWaitingCommands[] = {"loginserver", "getresult", "startrecvalmandquery"};

bool Waits(const Json::Value &command) {
    if (!command.isObject() || !command["param"].isObject()) return false;
    const Json::Value &block = command["param"]["block"];
    return (block.isIntegral() && block.asLargestInt() != 0) ||
           (block.isBool() && block.asBool());
}

// A waiting command that can be polled instead: the library's callback must not take its result.
bool MayPoll(const std::string &key, const Json::Value &command) {
    if (!TakesCallback(key) || !Waits(command) || command["param"].isMember("callback"))
        return false;
    for (const char *name : kWaitingCommands)
        if (key == name) return false;
    return true;
}

// True when the callback members were added.
bool AddCallback(Json::Value &command, uintptr_t callback, uintptr_t userData) {
    if (!callback) return false;
    // A "param" such as an array cannot hold named members, so the command is left alone for the
    // library to judge.
    if (command.isMember("param") && !command["param"].isObject() && !command["param"].isNull())
        return false;
    // Creates "param" as null when it is absent; the assignments below then turn it into an
    // object.
    Json::Value &param = command["param"];
    if (param.isObject() && param.isMember("callback")) return false;
    param["callback"] = Json::UInt64(callback);
    param["userdata"] = Json::UInt64(userData);
    return true;
}

}  // namespace

Json::Value MakeCommand(const char *key, const Json::Value &param) {
    Json::Value command(Json::objectValue);
    command["key"] = key;
    if (!param.isNull()) command["param"] = param;
    return command;
}

Json::Value LoginCommand(const SLoginOptions &login) {
    Json::Value param(Json::objectValue);
    param["svrip"] = login.strHost;
    param["svrport"] = login.nPort;
    param["conntype"] = Json::UInt(login.bBalance ? 1 : 0);
    param["username"] = login.strUser;
    param["password"] = login.strPassword;
    AddLoginTlsMembers(login.tls, param);
    return MakeCommand("loginserver", param);
}

SPreparedCommand PrepareCommand(const std::string &text, uintptr_t callback, uintptr_t userData) {
    SPreparedCommand prepared;
    prepared.strText = text;
    std::string where;
    if (!ParseJsonText(text, prepared.jCommand, &where)) {
        prepared.jCommand = Json::Value();
        prepared.strError = "not JSON: " + where;
        prepared.strEcho = "(" + prepared.strError + ")";
        return prepared;
    }
    Json::Value &command = prepared.jCommand;
    const Json::Value *key = command.isObject() ? command.find("key", "key" + 3) : nullptr;
    if (key && key->isString()) prepared.strKey = key->asString();
    prepared.jShown = command;
    MaskCommandSecrets(prepared.jShown);
    prepared.strEcho = CompactJson(prepared.jShown);
    if (MayPoll(prepared.strKey, command)) {
        // Its result is also delivered to a callback, the session's when it names none: sent
        // to tarvo-cli's with user data 0, which names no session, it is dropped there.
        Json::Value polled = command;
        polled["param"].removeMember("block");
        polled["param"]["callback"] = Json::UInt64(callback);
        polled["param"]["userdata"] = 0;
        prepared.strText = CompactJson(polled);
        prepared.bPolled = true;
    } else if (command.isObject() && TakesCallback(prepared.strKey) &&
               AddCallback(command, callback, userData)) {
        prepared.strText = CompactJson(command);
    }
    if (prepared.strKey == "sendmsg" && command.isMember("payload")) {
        const Json::Value &payload = command["payload"];
        prepared.bHasPayload = true;
        prepared.strPayload = payload.isString() ? payload.asString() : CompactJson(payload);
        prepared.strPayload += '\0';
    }
    return prepared;
}
