#include "SimWebControl.h"

#include <sstream>

#include <json/json.h>

bool RunWebCommand(CSimBalanceService &balance, CSimKeyService &keys, const std::string &line,
                   std::ostream &out) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "balance") {
        Json::CharReaderBuilder builder;
        Json::Value table;
        if (!Json::parseFromStream(builder, in, &table, nullptr)) {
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
