#include "SimLoginControl.h"

#include <sstream>

bool RunLoginCommand(CSimLoginService &login, const std::string &line, std::ostream &out) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int code = 0;
    if (verb == "user") {
        std::string name, password;
        if (!(in >> name >> password)) {
            out << "error: user NAME PASSWORD\n";
        } else {
            login.AddUser(name, password);
            out << "ok\n";
        }
    } else if (verb == "keeplive") {
        std::string value;
        in >> value;
        if (value == "none") {
            login.SetKeepLive(-1);
            out << "ok\n";
        } else if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                   value.size() < 10) {
            login.SetKeepLive(std::stoi(value));
            out << "ok\n";
        } else {
            out << "error: keeplive N|none\n";
        }
    } else if (verb == "refuse" || verb == "relogin") {
        if (!(in >> code)) {
            out << "error: " << verb << " CODE\n";
        } else {
            if (verb == "refuse") login.SetRefusal(code);
            else login.SetReloginCode(code);
            out << "ok\n";
        }
    } else if (verb == "logins") {
        std::string mode;
        in >> mode;
        if (mode != "on" && mode != "off") {
            out << "error: logins on|off\n";
        } else {
            login.SetAnswering(mode == "on");
            out << "ok\n";
        }
    } else {
        return false;
    }
    return true;
}
