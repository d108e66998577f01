#include "support/RequestOptions.h"

#include "support/Json.h"

SRequestOptions ReadRequestOptions(const Json::Value &command, const SRequestDefaults &defaults) {
    const Json::Value &param = ParamOf(command);
    SRequestOptions options;
    int32_t block = 0;
    options.bBlock = ReadInt(param, "block", block) && block != 0;
    options.nWait = defaults.nWait;
    ReadInt(param, "timeout", options.nWait);
    options.nTimeout = defaults.nTimeout;
    ReadUInt(param, "timeout", options.nTimeout);
    ReadPointer(param, "callback", options.nCallback);
    ReadPointer(param, "userdata", options.nUserData);
    ReadText(command, "key", options.strKey);
    ReadUInt(param, "webanswerlimit", options.nAnswerLimit);
    int32_t serverTls = 0;
    options.bServerTls = ReadInt(param, "svrtls", serverTls) && serverTls != 0;
    return options;
}

void RemoveRequestOptions(Json::Value &object) {
    if (!object.isObject()) return;
    for (const char *name : {"block", "timeout", "callback", "userdata"}) object.removeMember(name);
}

std::string ServerTextOf(const Json::Value &message) {
    const Json::Value &saved = MemberOf(MemberOf(message, "saveparam"), "param");
    if (!saved.isObject()) return WriteCompactJson(message);
    Json::Value shown = message;
    Json::Value &param = shown["saveparam"]["param"];
    for (const char *name : {"callback", "userdata"})
        if (param.isMember(name)) param[name] = 0;
    return WriteCompactJson(shown);
}
