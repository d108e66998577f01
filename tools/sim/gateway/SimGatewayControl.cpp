#include "SimGatewayControl.h"

#include <memory>
#include <sstream>
#include <vector>

#include "SimJson.h"

namespace {

std::string Rest(std::istringstream &in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

bool ParseOffsets(const std::string &text, std::vector<size_t> &offsets) {
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) return false;
        offsets.push_back(std::stoul(item));
    }
    return true;
}

void Answer(std::ostream &out, bool bDone) {
    out << (bDone ? "ok" : "error: no open connection") << "\n";
}

}  // namespace

bool RunGatewayCommand(CSimGateway &gateway, const std::string &line, std::ostream &out) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb.empty() || verb[0] == '#') return true;
    if (verb == "quit") return false;

    Json::Value json;
    if (verb == "push") {
        if (!SimParseJson(Rest(in), json)) out << "error: push needs a JSON message\n";
        else Answer(out, gateway.Push(json));
    } else if (verb == "badcheck") {
        Answer(out, gateway.SendRaw(SimBadCheckFrame(Rest(in))));
    } else if (verb == "oversize") {
        unsigned long len = 0;
        if (!(in >> len)) out << "error: oversize needs a length\n";
        else Answer(out, gateway.SendRaw(SimOversizedHeader(uint32_t(len))));
    } else if (verb == "headeronly") {
        Answer(out, gateway.SendRaw(SimHeaderOnlyFrame()));
    } else if (verb == "garbage") {
        size_t size = 0;
        if (!(in >> size)) out << "error: garbage needs a size\n";
        else Answer(out, gateway.SendRaw(SimGarbage(size)));
    } else if (verb == "split") {
        std::vector<size_t> offsets;
        if (!ParseOffsets(Rest(in), offsets)) {
            out << "error: split needs offsets like 10,40\n";
        } else {
            gateway.SetWriteSplits(offsets);
            out << "ok\n";
        }
    } else if (verb == "reading") {
        std::string mode;
        in >> mode;
        if (mode != "on" && mode != "off") {
            out << "error: reading on|off\n";
        } else {
            gateway.SetReading(mode == "on");
            out << "ok\n";
        }
    } else if (verb == "close") {
        gateway.CloseConnections();
        out << "ok\n";
    } else if (verb == "reply") {
        std::string module, operation;
        in >> module >> operation;
        if (operation.empty() || !SimParseJson(Rest(in), json)) {
            out << "error: reply MODULE OPERATION JSON\n";
        } else {
            gateway.SetReply(module, operation, json);
            out << "ok\n";
        }
    } else if (verb == "frames") {
        out << gateway.FrameCount() << "\n";
    } else {
        out << "error: unknown command " << verb << "\n";
    }
    return true;
}
