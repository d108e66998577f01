#include "SimServiceControl.h"

#include <sstream>

#include "SimJson.h"

namespace {

// The rest of the line as JSON.
bool ReadJson(std::istringstream &in, Json::Value &value) {
    std::string text;
    std::getline(in >> std::ws, text);
    return SimParseJson(text, value);
}

bool ReadPlan(std::istringstream &in, SSimAnswerPlan &plan) {
    std::string mode;
    in >> mode;
    if (mode == "now") plan.mode = SIM_ANSWER_NOW;
    else if (mode == "twice") plan.mode = SIM_ANSWER_TWICE;
    else if (mode == "none") plan.mode = SIM_ANSWER_NONE;
    else if (mode == "late") plan.mode = SIM_ANSWER_LATE;
    else if (mode == "error") plan.mode = SIM_ANSWER_ERROR;
    else return false;
    if (plan.mode == SIM_ANSWER_LATE) return bool(in >> plan.nDelayMs);
    if (plan.mode == SIM_ANSWER_ERROR) return bool(in >> plan.nErrorCode);
    return true;
}

}  // namespace

bool RunServiceCommand(CSimServices &services, const std::string &line, std::ostream &out) {
    std::istringstream in(line);
    std::string verb, name, operation;
    in >> verb;
    Json::Value json;
    int status = 0;
    if (verb == "plan") {
        SSimAnswerPlan plan;
        if (!(in >> name >> operation) || !ReadPlan(in, plan)) {
            out << "error: plan MODULE OPERATION now|twice|none|late MS|error CODE\n";
            return true;
        }
        services.Responder().SetPlan(name, operation, plan);
    } else if (verb == "alarm" || verb == "heldalarm" || verb == "notice") {
        if (!ReadJson(in, json)) {
            out << "error: " << verb << " needs JSON\n";
            return true;
        }
        if (verb == "notice") services.PushNotice(json);
        else services.Alarms().AddAlarm(json, verb == "alarm");
    } else if (verb == "gps" || verb == "calendar") {
        if (!(in >> name) || !ReadJson(in, json)) {
            out << "error: " << verb << " DEVID JSON\n";
            return true;
        }
        if (verb == "gps") services.Gps().AddPosition(name, json);
        else services.Storage().SetCalendar(name, json);
    } else if (verb == "online") {
        if (!(in >> name >> status)) {
            out << "error: online DEVID STATUS\n";
            return true;
        }
        services.Online().SetStatus(name, status);
    } else {
        return false;
    }
    out << "ok\n";
    return true;
}
