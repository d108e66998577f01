#include "cli/JsonLines.h"

#include "cli/JsonView.h"
#include "cli/ResultCodes.h"
#include "common/HostPort.h"

Json::Value ShownCommand(const SPreparedCommand &prepared) {
    if (prepared.jShown.isObject()) {
        Json::Value shown = prepared.jShown;
        if (!shown["key"].isString()) shown["key"] = Json::Value();
        return shown;
    }
    Json::Value shown(Json::objectValue);
    shown["key"] = Json::Value();
    shown["error"] = prepared.strError.empty() ? std::string("not a JSON object")
                                               : prepared.strError;
    return shown;
}

std::string ResultJsonLine(const SClockTime &time, const Json::Value &command, int32_t code,
                           uint32_t handle, int32_t extra, const Json::Value &output) {
    Json::Value line(Json::objectValue);
    line["type"] = "result";
    line["time"] = IsoTime(time);
    line["command"] = command;
    line["result"] = code;
    const char *name = ResultCodeName(code);
    line["name"] = name ? Json::Value(name) : Json::Value();
    line["handle"] = handle;
    line["extra"] = extra;
    line["output"] = output;
    return CompactJson(line) + "\n";
}

std::string LoginJsonLine(const SClockTime &time, const SLoginOptions &login,
                          const SLoginOutcome &outcome) {
    Json::Value line(Json::objectValue);
    line["type"] = "login";
    line["time"] = IsoTime(time);
    line["server"] = JoinHostPort(login.strHost, login.nPort);
    line["balance"] = login.bBalance;
    line["user"] = login.strUser;
    line["outcome"] = outcome.pszOutcome;
    line["status"] = outcome.nStatus;
    line["message"] = outcome.strMessage;
    Json::Value &answer = line["answer"];
    if (!outcome.strAnswer.empty() && !ParseJsonText(outcome.strAnswer, answer))
        answer = outcome.strAnswer;
    return CompactJson(line) + "\n";
}
