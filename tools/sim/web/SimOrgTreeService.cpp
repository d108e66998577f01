/*
 * Turns one fleet into three answers: two JSON lists, open to an issued key, and an XML page, open
 * to a user name and password. The shared state holds the fleet under its own mutex and a copy of
 * the key service that decides who may see it. The answers are built afresh from the fleet for
 * each request, so SetFleet shows in the next one. The public methods return what the handlers
 * serve, the lists without a key check.
 */
#include "SimOrgTreeService.h"

#include <mutex>

#include "SimJsonAnswer.h"

const char kSimGroupPath[] = "/center/group";
const char kSimDevicePath[] = "/center/device";
const char kSimTerminalPath[] = "/cms_service.asmx/GetTerminalInfo";

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string XmlEscaped(const std::string &text) {
    std::string out;
    // Works on single characters, so the "&" of an entity just written is not escaped again: A&B
    // <1> becomes A&amp;B &lt;1&gt;.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Attribute(const char *name, const std::string &value) {
    // Brings its own leading blank, so callers can append attributes directly after the element
    // name or each other.
    return std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
}

}  // namespace

struct CSimOrgTreeService::SState {
    explicit SState(const CSimKeyService &keyService) : keys(keyService) {}

    // Keys issued after this copy was made are known here as well, and the key state lives on even
    // if the original service goes.
    const CSimKeyService keys;  // shares the key service's state
    mutable std::mutex mutex;
    SSimFleet fleet;

    // The first group that names the device; "" for none. The caller holds the mutex.
    std::string GroupOf(const std::string &devid) const {
        // Group order decides when several groups name a device.
        for (const SSimFleetGroup &group : fleet.vecGroups)
            for (const std::string &member : group.vecDevices)
                if (member == devid) return group.strId;
        return std::string();
    }

    // Takes the mutex itself and returns a finished copy, so callers must not hold the mutex.
    Json::Value Groups() const {
        std::lock_guard<std::mutex> guard(mutex);
        Json::Value list(Json::arrayValue);
        for (const SSimFleetGroup &group : fleet.vecGroups) {
            Json::Value entry(Json::objectValue);
            entry["gid"] = group.strId;
            entry["name"] = group.strName;
            list.append(entry);
        }
        return list;
    }

    Json::Value Devices() const {
        std::lock_guard<std::mutex> guard(mutex);
        Json::Value list(Json::arrayValue);
        for (const SSimFleetDevice &device : fleet.vecDevices) {
            Json::Value entry(Json::objectValue);
            entry["devid"] = device.strId;
            entry["name"] = device.strName;
            // Derived from the groups' member lists, as the group is looked up by device id for
            // each entry.
            entry["gid"] = GroupOf(device.strId);
            list.append(entry);
        }
        return list;
    }

    std::string Page(const std::string &user, const std::string &password) const {
        // Asked before the fleet is locked, so the two mutexes are not held together. The refusal
        // is an XML page as well, not an errorcode, and a refusal code set on the key service
        // leads here too.
        if (!keys.Accepts(user, password))
            return kXmlHead + std::string("<terminals error=\"wrong user name or password\"/>\n");
        std::lock_guard<std::mutex> guard(mutex);
        std::string page = kXmlHead + std::string("<terminals>\n");
        for (const SSimFleetGroup &group : fleet.vecGroups) {
            page += "  <group" + Attribute("gid", group.strId) + Attribute("name", group.strName) +
                    ">\n";
            for (const SSimFleetDevice &device : fleet.vecDevices) {
                // Lists a terminal under its first group only: with group A naming d1 and d2 and
                // group B naming d2 and d3, d2 appears under A and B shows just d3.
                if (GroupOf(device.strId) != group.strId) continue;
                page += "    <terminal" + Attribute("devid", device.strId) +
                        Attribute("name", device.strName) + "/>\n";
            }
            page += "  </group>\n";
        }
        return page + "</terminals>\n";
    }

    // A list for a key handed out, else the refusal.
    SSimWebAnswer ListFor(const SSimWebRequest &request, const Json::Value &list) const {
        // Only looks at whether the key is known; which user it was given to plays no part.
        if (!keys.Issued(request.Param("key")))
            return SimJsonAnswer(SimServiceError(SIM_TREE_UNKNOWN_KEY, "unknown key"));
        return SimJsonAnswer(SimServiceResult("data", list));
    }
};

CSimOrgTreeService::CSimOrgTreeService(CSimWebServer &server, const CSimKeyService &keys)
    : m_pState(std::make_shared<SState>(keys)) {
    std::shared_ptr<SState> state = m_pState;
    server.SetService("GET", kSimGroupPath, [state](const SSimWebRequest &request) {
        // The list is built, and the fleet's mutex released, before ListFor checks the key; for an
        // unknown key the list is dropped.
        return state->ListFor(request, state->Groups());
    });
    server.SetService("GET", kSimDevicePath, [state](const SSimWebRequest &request) {
        return state->ListFor(request, state->Devices());
    });
    server.SetService("GET", kSimTerminalPath, [state](const SSimWebRequest &request) {
        SSimWebAnswer answer;
        // Replaces the JSON type that an answer otherwise carries.
        answer.strContentType = "text/xml; charset=utf-8";
        answer.strBody = state->Page(request.Param("username"), request.Param("userpassword"));
        return answer;
    });
}

void CSimOrgTreeService::SetFleet(const SSimFleet &fleet) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    // Replaces the whole fleet; nothing of the former one is merged in.
    m_pState->fleet = fleet;
}

Json::Value CSimOrgTreeService::Groups() const { return m_pState->Groups(); }

Json::Value CSimOrgTreeService::Devices() const { return m_pState->Devices(); }

std::string CSimOrgTreeService::TerminalPage(const std::string &user,
                                             const std::string &password) const {
    return m_pState->Page(user, password);
}
