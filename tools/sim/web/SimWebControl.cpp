#include "SimWebControl.h"

#include <sstream>

#include <json/json.h>

#include "SimJson.h"

bool RunWebCommand(CSimBalanceService &balance, CSimKeyService &keys, const std::string &line,
                   std::ostream &out) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "balance") {
        std::string text;
        std::getline(in >> std::ws, text);
        Json::Value table;
        if (!SimParseJson(text, table)) {
            out << "error: balance needs a JSON table\n";
        } else {
            balance.SetTable(table);
            out << "ok\n";
        }
    } else if (verb == "keyuser") {
        std::string user, password;
        if (!(in >> user >> password)) {
            out << "error: keyuser NAME PASSWORD\n";
        } else {
            keys.AddUser(user, password);
            out << "ok\n";
        }
    } else if (verb == "keyrefuse") {
        int32_t code = 0;
        if (!(in >> code)) {
            out << "error: keyrefuse CODE\n";
        } else {
            keys.SetRefusal(code);
            out << "ok\n";
        }
    } else {
        return false;
    }
    return true;
}

bool RunWebPlanCommand(CSimWebServer &server, const std::string &line, std::ostream &out) {
    std::istringstream in(line);
    std::string verb, path, mode;
    in >> verb;
    if (verb != "webplan") return false;
    SSimWebPlan plan;
    bool bRead = bool(in >> path >> mode) && path[0] == '/';
    if (mode == "now") {
        plan.eMode = SSimWebPlan::NOW;
    } else if (mode == "late") {
        plan.eMode = SSimWebPlan::LATE;
        bRead = bRead && (in >> plan.nDelayMs);
    } else if (mode == "error") {
        plan.eMode = SSimWebPlan::ERROR;
        bRead = bRead && (in >> plan.nErrorCode);
    } else if (mode == "broken") {
        plan.eMode = SSimWebPlan::BROKEN;
    } else if (mode == "chunked") {
        plan.eMode = SSimWebPlan::CHUNKED;
    } else if (mode == "none") {
        plan.eMode = SSimWebPlan::NONE;
    } else {
        bRead = false;
    }
    if (!bRead) {
        out << "error: webplan PATH now|late MS|error CODE|broken|chunked|none\n";
        return true;
    }
    server.SetPlan(path, plan);
    out << "ok\n";
    return true;
}
