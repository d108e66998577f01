// The simulator's organisation tree: the group list and the device list for a key that the key
// service handed out ("/center/group", "/center/device"), and the terminal-information page for
// a user name and password that it accepts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "SimKeyService.h"
#include "SimWebServer.h"
#include "fleet/SimFleetData.h"

extern const char kSimGroupPath[];
extern const char kSimDevicePath[];
extern const char kSimTerminalPath[];
// The errorcode of a group or device request whose key was never handed out.
const int32_t SIM_TREE_UNKNOWN_KEY = 4;

class CSimOrgTreeService {
public:
    // Serves the three paths on the server from now on, the lists empty until a fleet is set;
    // the service may go before the server does.
    CSimOrgTreeService(CSimWebServer &server, const CSimKeyService &keys);

    // The lists from now on: each group {"gid", "name"}; each device {"devid", "name", "gid"
    // (the first group that names it, "" for none)}. The page lists the same, as XML. Online
    // status is not part of the tree: it changes, and has its own queries.
    void SetFleet(const SSimFleet &fleet);
    Json::Value Groups() const;
    Json::Value Devices() const;
    // The terminal-information page: the fleet's groups with their terminals, or, for a user
    // the key service does not accept, a short refusal.
    std::string TerminalPage(const std::string &user, const std::string &password) const;

private:
    struct SState;
    std::shared_ptr<SState> m_pState;
};
