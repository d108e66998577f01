#include "handlers/RequestParams.h"

#include <cstring>

#include "support/Json.h"
#include "support/RequestOptions.h"

Json::Value BuildParameter(const Json::Value &param, const SParameterShape &shape,
                           const std::string &userId) {
    Json::Value parameter = shape.bCopyParam ? param : Json::Value(Json::objectValue);
    RemoveRequestOptions(parameter);
    parameter["userid"] = userId;
    for (const char *name : shape.vecCopied) {
        const Json::Value *found = param.find(name, name + strlen(name));
        parameter[name] = found ? *found : Json::Value();
    }
    for (const SIntMember &member : shape.vecInts)
        parameter[member.pszName] = IntParam(param, member.pszName, member.nDefault);
    for (const STextMember &member : shape.vecTexts) {
        std::string text = member.pszDefault;
        ReadText(param, member.pszName, text);
        parameter[member.pszName] = text;
    }
    return parameter;
}

int32_t IntParam(const Json::Value &param, const char *name, int32_t fallback) {
    int32_t value = fallback;
    // Decided by the return value: with a fallback of 5, a "timeout" given as a list yields 5.
    return ReadInt(param, name, value) ? value : fallback;
}

Json::Value GatewayMessage(const char *module, const char *operation,
                           const Json::Value &parameter) {
    Json::Value message(Json::objectValue);
    message["module"] = module;
    message["operation"] = operation;
    message["parameter"] = parameter;
    return message;
}

std::string GatewayMessageText(const char *module, const char *operation,
                               const Json::Value &parameter) {
    // The members in the writer's order, which is the order of their names.
    std::string text = "{\"module\":\"";
    text += module;
    text += "\",\"operation\":\"";
    text += operation;
    text += "\",\"parameter\":";
    text += WriteCompactJson(parameter);
    text.insert(text.size() - 1, 1, '}');  // before the writer's line end
    return text;
}

