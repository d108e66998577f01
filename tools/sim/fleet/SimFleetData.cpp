/*
 * Checks a JSON description of a fleet and turns it into an SSimFleet, stopping at the first fault
 * with a message that says where it lies. The file version parses the text and hands the value on;
 * the value version first fetches the top-level arrays, then runs one reader function per part.
 * Devices are read before the parts that name them, because they fill the set of ids the later
 * parts are checked against. One CFleetReader carries the error text through the whole run.
 */
#include "SimFleetData.h"

#include <fstream>
#include <set>
#include <sstream>

#include "SimJson.h"

namespace {

// Reads one part of the fleet; the first fault found is kept in `error`.
class CFleetReader {
public:
    // Only a reference is kept, so the caller's string must outlive the reader. It must also start
    // empty, or Fail would keep the old text.
    explicit CFleetReader(std::string &error) : m_error(error) {}

    // Returns false in each case, so a check can be written as `condition || Fail(...)` and its
    // result passed straight up.
    bool Fail(const std::string &what) {
        if (m_error.empty()) m_error = what;
        return false;
    }

    // The member of the object at `where` ("" for the fleet itself) as an array: absent
    // counts as empty.
    bool Array(const Json::Value &object, const std::string &where, const char *name,
               Json::Value &out) {
        // The fallback applies only when the member is missing; an explicit null is returned as
        // null and fails the array test.
        out = object.get(name, Json::Value(Json::arrayValue));
        return out.isArray() || Fail(Path(where, name) + " is not an array");
    }

    // A missing member arrives here as null, so it is refused the same way as a number or an empty
    // string. `out` is left alone on failure.
    bool Text(const Json::Value &value, const std::string &where, std::string &out) {
        if (!value.isString() || value.asString().empty())
            return Fail(where + " is not a text");
        out = value.asString();
        return true;
    }

    bool Object(const Json::Value &value, const std::string &where) {
        return value.isObject() || Fail(where + " is not an object");
    }

    // A missing member gives `fallback`. Text such as "1" is refused, and so is a number outside
    // the range of int.
    bool Int(const Json::Value &object, const char *name, int fallback, const std::string &where,
             int &out) {
        const Json::Value &member = object.get(name, fallback);
        if (!member.isInt()) return Fail(Path(where, name) + " is not an integer");
        out = member.asInt();
        return true;
    }

    // Works only once ReadDevices has filled the set; before that each id would count as unknown.
    bool KnownDevice(const std::set<std::string> &devices, const std::string &devid,
                     const std::string &where) {
        return devices.count(devid) || Fail(where + " names the unknown device " + devid);
    }

private:
    // Path("devices[2]", "online") gives "devices[2].online", while an empty `where` gives just
    // the name.
    static std::string Path(const std::string &where, const char *name) {
        return where.empty() ? name : where + "." + name;
    }

    std::string &m_error;
};

std::string Where(const char *list, Json::ArrayIndex index) {
    return std::string(list) + "[" + std::to_string(index) + "]";
}

// Names are checked for a space or tab anywhere in them. A name listed twice is accepted and kept
// twice.
bool ReadUsers(CFleetReader &reader, const Json::Value &users, SSimFleet &fleet) {
    for (Json::ArrayIndex i = 0; i < users.size(); ++i) {
        std::string name;
        if (!reader.Text(users[i], Where("users", i), name)) return false;
        if (name.find_first_of(" \t") != std::string::npos)
            return reader.Fail(Where("users", i) + " holds a space");
        fleet.vecUsers.push_back(name);
    }
    return true;
}

bool ReadDevices(CFleetReader &reader, const Json::Value &devices, SSimFleet &fleet,
                 std::set<std::string> &ids) {
    for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
        const std::string where = Where("devices", i);
        const Json::Value &entry = devices[i];
        SSimFleetDevice device;
        Json::Value track;
        // The object test must come first: jsoncpp allows lookup by name only on an object or
        // null, and `||` stops before the lookups when the test fails.
        if (!reader.Object(entry, where) || !reader.Text(entry["devid"], where + ".devid", device.strId) ||
            !reader.Int(entry, "online", 1, where, device.nOnline) ||
            !reader.Array(entry, where, "track", track))
            return false;
        // insert reports false in `second` when the id is already there, so this both records the
        // id for the later parts and finds duplicates.
        if (!ids.insert(device.strId).second)
            return reader.Fail("the device " + device.strId + " is named twice");
        // The name is optional: a missing one or one of another type becomes an empty text and is
        // no fault, unlike the id.
        device.strName = entry.get("name", "").isString() ? entry["name"].asString() : "";
        for (Json::ArrayIndex step = 0; step < track.size(); ++step) {
            // Only the kind of each step is checked; its coordinates are stored as they stand.
            if (!reader.Object(track[step], where + ".track[" + std::to_string(step) + "]"))
                return false;
            device.vecTrack.push_back(track[step]);
        }
        fleet.vecDevices.push_back(device);
    }
    return true;
}

// Each member must be a known device, but a repeated gid, or one device in several groups, is
// accepted.
bool ReadGroups(CFleetReader &reader, const Json::Value &groups, const std::set<std::string> &ids,
                SSimFleet &fleet) {
    for (Json::ArrayIndex i = 0; i < groups.size(); ++i) {
        const std::string where = Where("groups", i);
        SSimFleetGroup group;
        Json::Value members;
        if (!reader.Object(groups[i], where) ||
            !reader.Text(groups[i]["gid"], where + ".gid", group.strId) ||
            !reader.Array(groups[i], where, "devices", members))
            return false;
        group.strName = groups[i].get("name", "").isString() ? groups[i]["name"].asString() : "";
        for (const Json::Value &member : members) {
            std::string devid;
            if (!reader.Text(member, where + ".devices", devid) ||
                !reader.KnownDevice(ids, devid, where))
                return false;
            group.vecDevices.push_back(devid);
        }
        fleet.vecGroups.push_back(group);
    }
    return true;
}

// Serves both alarm lists; `list` only labels the faults, as in "storedalarms[0].devid". Beyond
// the two ids nothing in a record is checked, and the record is kept whole.
bool ReadAlarms(CFleetReader &reader, const Json::Value &alarms, const char *list,
                const std::set<std::string> &ids, std::vector<Json::Value> &out) {
    for (Json::ArrayIndex i = 0; i < alarms.size(); ++i) {
        const std::string where = Where(list, i);
        std::string alarmid, devid;
        if (!reader.Object(alarms[i], where) ||
            !reader.Text(alarms[i]["alarmid"], where + ".alarmid", alarmid) ||
            !reader.Text(alarms[i]["devid"], where + ".devid", devid) ||
            !reader.KnownDevice(ids, devid, where))
            return false;
        out.push_back(alarms[i]);
    }
    return true;
}

// The order of the file is kept, and one device may appear several times. A missing status counts
// as 0.
bool ReadOnlineChanges(CFleetReader &reader, const Json::Value &changes,
                       const std::set<std::string> &ids, SSimFleet &fleet) {
    for (Json::ArrayIndex i = 0; i < changes.size(); ++i) {
        const std::string where = Where("onlinechanges", i);
        SSimFleetOnlineChange change;
        if (!reader.Object(changes[i], where) ||
            !reader.Text(changes[i]["devid"], where + ".devid", change.strDevice) ||
            !reader.KnownDevice(ids, change.strDevice, where) ||
            !reader.Int(changes[i], "status", 0, where, change.nStatus))
            return false;
        fleet.vecOnlineChanges.push_back(change);
    }
    return true;
}

bool ReadWeb(CFleetReader &reader, const Json::Value &value, const std::set<std::string> &ids,
             SSimFleet &fleet) {
    // An absent "web" is read as an empty object, so its three parts then fall back to empty
    // values too.
    const Json::Value web = value.get("web", Json::Value(Json::objectValue));
    if (!reader.Object(web, "web")) return false;
    const Json::Value records = web.get("records", Json::Value(Json::objectValue));
    Json::Value reasons;
    if (!reader.Object(records, "web.records") || !reader.Array(web, "web", "dealreasons", reasons))
        return false;
    // The records are keyed by device id, so the member names themselves are checked against the
    // known devices.
    for (const std::string &devid : records.getMemberNames())
        if (!reader.KnownDevice(ids, devid, "web.records") ||
            !reader.Object(records[devid], "web.records." + devid))
            return false;
    const Json::Value strategy = web.get("strategy", Json::Value(Json::objectValue));
    if (!reader.Object(strategy, "web.strategy")) return false;
    // Stored only after all checks have passed, so a fault in the web part leaves these three
    // members at their empty defaults.
    fleet.jRecords = records;
    fleet.jStrategy = strategy;
    fleet.jDealReasons = reasons;
    return true;
}

}  // namespace

bool ReadSimFleet(const Json::Value &value, SSimFleet &fleet, std::string &error) {
    error.clear();
    // The part readers append, so a fleet used before must be emptied first. After a failure it
    // holds whatever was read before the fault and should not be used.
    fleet = SSimFleet();
    CFleetReader reader(error);
    if (!reader.Object(value, "the fleet")) return false;
    Json::Value users, groups, devices, stored, alarms, changes;
    std::set<std::string> ids;
    // The && chain fixes the order and stops at the first fault. ReadDevices must stay ahead of
    // the groups, alarms, online changes and web part, which look devices up in `ids`.
    return reader.Array(value, "", "users", users) && reader.Array(value, "", "groups", groups) &&
           reader.Array(value, "", "devices", devices) &&
           reader.Array(value, "", "storedalarms", stored) &&
           reader.Array(value, "", "alarms", alarms) &&
           reader.Array(value, "", "onlinechanges", changes) && ReadUsers(reader, users, fleet) &&
           ReadDevices(reader, devices, fleet, ids) && ReadGroups(reader, groups, ids, fleet) &&
           ReadAlarms(reader, stored, "storedalarms", ids, fleet.vecStoredAlarms) &&
           ReadAlarms(reader, alarms, "alarms", ids, fleet.vecAlarms) &&
           ReadOnlineChanges(reader, changes, ids, fleet) && ReadWeb(reader, value, ids, fleet);
}

// When the file cannot be opened or parsed, `fleet` keeps its former content, since only
// ReadSimFleet resets it. The error text does not include the path.
bool ReadSimFleetFile(const std::string &path, SSimFleet &fleet, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json::Value value;
    std::string errors;
    if (!SimParseJson(text.str(), value, &errors)) {
        error = "not JSON: " + errors;
        while (!error.empty() && error.back() == '\n') error.pop_back();
        return false;
    }
    return ReadSimFleet(value, fleet, error);
}
