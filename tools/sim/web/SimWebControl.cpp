#include "SimWebControl.h"

#include <sstream>

#include <json/json.h>

#include "SimJson.h"
#include "SimWebPlan.h"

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
    std::string verb, path;
    in >> verb;
    if (verb != "webplan") return false;
    SSimWebPlan plan;
    if (!(in >> path) || path[0] != '/' || !ReadSimWebPlan(in, plan)) {
        out << "error: webplan PATH now|late MS|error CODE|broken|chunked|none\n";
        return true;
    }
    server.Plans().Set(path, plan);
    out << "ok\n";
    return true;
}
