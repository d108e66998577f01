/*
 * Keeps the dashboard's picture of the fleet behind one mutex: connection, groups, devices with
 * their trails, alarms, deal reasons and strategy. Callback texts and query answers are checked,
 * cut down to the members the page uses and stored, and the methods that take them return the
 * events to publish. Readers build or copy their result under the lock, so callers hold no
 * reference into the state. Device, DeviceJson and AddPosition expect the mutex to be held
 * already, while Tree and DealReasons take it themselves, so a method must release it before
 * calling those.
 */
#include "dash/DashState.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

bool ParseJson(const std::string &text, Json::Value &value) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// A missing member, a wrong type and a non-object all give an empty text, so callers need only
// test empty(). An id sent as a number comes out empty too.
std::string TextOf(const Json::Value &object, const char *name) {
    if (!object.isObject()) return std::string();
    const Json::Value &value = object[name];
    return value.isString() ? value.asString() : std::string();
}

// A number, or a text that holds only one (platforms send either).
bool NumberOf(const Json::Value &value, double &number) {
    if (value.isNumeric() && !value.isBool()) {
        number = value.asDouble();
        return true;
    }
    // An empty text is refused here because strtod would stop at its end at once and it would pass
    // the test below as 0.
    if (!value.isString() || value.asString().empty()) return false;
    const std::string text = value.asString();
    char *end = nullptr;
    number = strtod(text.c_str(), &end);
    // The whole text has to be a number: "12.5" is taken, "12.5 km" is refused. `number` has been
    // written even then, so callers look at the result first.
    return end && *end == '\0';
}

// The records of a callback: an array of them, or one record alone.
Json::Value RecordList(const Json::Value &records) {
    // Null or a plain text ends as an empty list, and the callers' loops then do nothing.
    if (records.isArray()) return records;
    Json::Value list(Json::arrayValue);
    if (records.isObject()) list.append(records);
    return list;
}

// What an alarm says in words: its "alarminfo"'s "text", or "alarminfo" itself when a text.
std::string AlarmText(const Json::Value &record) {
    // Needs `record` to be an object; OnAlarmRecords ensures it by skipping records without an
    // "alarmid" text.
    const Json::Value &info = record["alarminfo"];
    if (info.isString()) return info.asString();
    if (info.isObject() && info["text"].isString()) return info["text"].asString();
    return std::string();
}

// The position of a GPS object: lat and lng in range, with speed, direction and time if given.
bool PointOf(const Json::Value &gps, Json::Value &point) {
    double lat = 0, lng = 0;
    if (!gps.isObject() || !NumberOf(gps["lat"], lat) || !NumberOf(gps["lng"], lng)) return false;
    // The limits themselves are allowed: a latitude of 90 passes, 90.1 does not. `point` is still
    // untouched when this refuses.
    if (lat < -90 || lat > 90 || lng < -180 || lng > 180) return false;
    point = Json::Value(Json::objectValue);
    point["lat"] = lat;
    point["lng"] = lng;
    double number = 0;
    // Left out rather than set to 0 when not given, so an unknown speed differs from standing
    // still.
    if (NumberOf(gps["speed"], number)) point["speed"] = number;
    if (NumberOf(gps["dir"], number)) point["dir"] = number;
    if (gps["time"].isString()) point["time"] = gps["time"].asString();
    return true;
}

}  // namespace

DashEvents CDashState::OnCallback(int32_t kind, const std::string &text) {
    Json::Value data;
    // Text that does not parse becomes null, from which the four handlers below make no events.
    if (!text.empty() && !ParseJson(text, data)) data = Json::Value();
    // Kinds 1 to 4, the connection notices, fall to the default: CDashSession wakes its poll for
    // them, and the connection arrives through SetSessionState.
    switch (kind) {
        case 5: return OnAlarmRecords(data);
        case 6: return OnDeal(data);
        case 7: return OnPositionRecords(data);
        case 11: return OnOnline(data);
        default: return DashEvents();
    }
}

DashEvents CDashState::SetSessionState(const Json::Value &session) {
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value connection = m_connectionView.Update(session);
    // The poll asks again and again, so an unchanged view must give no event, or the page would be
    // sent the same connection each time.
    if (connection == m_jConnection) return DashEvents();
    m_jConnection = connection;
    return {{"connection", connection}};
}

Json::Value CDashState::Connection() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_jConnection;
}

// Finds a device or adds it, with its id as its name until a tree gives a better one. A new id
// goes into both the map and the order list; Tree and Positions look up each listed id with at(),
// which throws if the map lacks it.
CDashState::SDevice &CDashState::Device(const std::string &devid) {
    auto found = m_mapDevices.find(devid);
    if (found != m_mapDevices.end()) return found->second;
    m_vecDeviceOrder.push_back(devid);
    SDevice &device = m_mapDevices[devid];
    device.strName = devid;
    return device;
}

Json::Value CDashState::DeviceJson(const std::string &devid, const SDevice &device) const {
    Json::Value entry(Json::objectValue);
    entry["devid"] = devid;
    entry["name"] = device.strName;
    entry["gid"] = device.strGroup;
    // A negative nOnline means that nothing has been heard yet and goes out as null, apart from
    // true and false.
    entry["online"] = device.nOnline < 0 ? Json::Value() : Json::Value(device.nOnline != 0);
    entry["trail"] = Json::Value(Json::arrayValue);
    for (const Json::Value &point : device.trail) entry["trail"].append(point);
    return entry;
}

// Turns each record with an id into one alarm entry, either new or merged into the entry that has
// the same id. An alarm told again gives an event too, carrying the merged entry.
DashEvents CDashState::OnAlarmRecords(const Json::Value &records) {
    DashEvents events;
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const Json::Value &record : RecordList(records)) {
        const std::string alarmId = TextOf(record, "alarmid");
        const std::string devid = TextOf(record, "devid");
        if (alarmId.empty()) continue;
        Json::Value alarm(Json::objectValue);
        alarm["alarmid"] = alarmId;
        alarm["devid"] = devid;
        // A device first heard of through an alarm is added here; with no device id nothing is
        // added and the name stays empty.
        alarm["name"] = devid.empty() ? std::string() : Device(devid).strName;
        alarm["alarmtype"] = record["alarmtype"].isIntegral() ? record["alarmtype"].asInt() : 0;
        alarm["time"] = TextOf(record, "time");
        alarm["text"] = AlarmText(record);
        alarm["stored"] = record["hisalm"].isBool() && record["hisalm"].asBool();
        alarm["dealt"] = false;
        Json::Value point;
        if (PointOf(record["gps"], point)) alarm["position"] = point;
        // Stored alarms come again after each login: one entry per alarm, kept in its place.
        auto same = std::find_if(m_alarms.begin(), m_alarms.end(), [&](const Json::Value &old) {
            return old["alarmid"].asString() == alarmId;
        });
        if (same != m_alarms.end()) {
            // Seen as it happened, it stays so when the stored alarms are asked for again.
            alarm["stored"] = alarm["stored"].asBool() && (*same)["stored"].asBool();
            // The new entry starts as not dealt with, so what is known of a deal is carried over.
            // Without this, the stored alarms sent after a login would reopen alarms already dealt
            // with.
            alarm["dealt"] = (*same)["dealt"];
            for (const char *member : {"dealuser", "dealnote", "dealtype"})
                if (same->isMember(member)) alarm[member] = (*same)[member];
            *same = alarm;
        } else {
            // New alarms go in front, so beyond kAlarmLimit the one dropped from the back is the
            // one that was added first.
            m_alarms.push_front(alarm);
            if (m_alarms.size() > kAlarmLimit) m_alarms.pop_back();
        }
        events.push_back({"alarm", alarm});
    }
    return events;
}

// Marks the held alarms named in "aidl". Ids of alarms not held are left out of the event, and
// when none remains there is no event: ["a1", "zz"] with only a1 held gives a "deal" event for
// ["a1"].
DashEvents CDashState::OnDeal(const Json::Value &notice) {
    DashEvents events;
    if (!notice.isObject() || !notice["aidl"].isArray()) return events;
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value dealt(Json::arrayValue);
    for (const Json::Value &id : notice["aidl"]) {
        if (!id.isString()) continue;
        for (Json::Value &alarm : m_alarms) {
            if (alarm["alarmid"].asString() != id.asString()) continue;
            // An alarm already marked takes the user, note and type of the later notice.
            alarm["dealt"] = true;
            alarm["dealuser"] = TextOf(notice, "user");
            alarm["dealnote"] = TextOf(notice, "markinfo");
            alarm["dealtype"] = notice["dealtype"].isIntegral() ? notice["dealtype"].asInt() : 0;
            dealt.append(id.asString());
        }
    }
    if (dealt.empty()) return events;
    Json::Value event(Json::objectValue);
    event["aidl"] = dealt;
    event["user"] = TextOf(notice, "user");
    event["note"] = TextOf(notice, "markinfo");
    event["dealtype"] = notice["dealtype"].isIntegral() ? notice["dealtype"].asInt() : 0;
    events.push_back({"deal", event});
    return events;
}

// The dashboard's own deals go the same way as the platform's notices, so the page gets the same
// event for both.
DashEvents CDashState::MarkDealt(const Json::Value &notice) { return OnDeal(notice); }

bool CDashState::AddPosition(const Json::Value &record, DashEvents &events) {
    const std::string devid = TextOf(record, "devid");
    Json::Value point;
    // Tested before Device() is called, so a record without a usable position adds no device.
    if (devid.empty() || !PointOf(record["gps"], point)) return false;
    SDevice &device = Device(devid);
    // A position told again (the last-position query after a stream update) adds no step.
    if (!device.trail.empty() && device.trail.back()["lat"] == point["lat"] &&
        device.trail.back()["lng"] == point["lng"])
        return false;
    // The trail runs from oldest to newest and loses its oldest point beyond kTrailLength. Only
    // the newest point is compared above, so going from A to B and back to A makes three steps.
    device.trail.push_back(point);
    if (device.trail.size() > kTrailLength) device.trail.pop_front();
    Json::Value event(Json::objectValue);
    event["devid"] = devid;
    event["point"] = point;
    events.push_back({"position", event});
    return true;
}

DashEvents CDashState::OnPositionRecords(const Json::Value &records) {
    DashEvents events;
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const Json::Value &record : RecordList(records)) AddPosition(record, events);
    return events;
}

DashEvents CDashState::AddPositions(const Json::Value &records) {
    return OnPositionRecords(records);
}

DashEvents CDashState::OnOnline(const Json::Value &data) {
    DashEvents events;
    if (!data.isObject() || !data["terid"].isArray()) return events;
    const Json::Value &ids = data["terid"];
    const Json::Value &status = data["status"];
    std::lock_guard<std::mutex> guard(m_mutex);
    // "terid" and "status" are matched by index, and a skipped id does not shift the rest. Ids d1,
    // d2, d3 with status [1, 0] give online, offline, online.
    for (Json::ArrayIndex i = 0; i < ids.size(); ++i) {
        if (!ids[i].isString() || ids[i].asString().empty()) continue;
        // A notice without a status lists devices that are online.
        const bool bOnline = !status.isArray() || i >= status.size() || !status[i].isIntegral()
                                 ? true
                                 : status[i].asInt() != 0;
        Device(ids[i].asString()).nOnline = bOnline ? 1 : 0;
        Json::Value event(Json::objectValue);
        event["devid"] = ids[i].asString();
        event["online"] = bOnline;
        events.push_back({"online", event});
    }
    return events;
}

// Replaces the groups but merges the devices, so trails and online states survive a new tree.
// Unless both "group" and "device" are arrays, the earlier tree stays and no event is given.
DashEvents CDashState::SetTree(const Json::Value &result) {
    if (!result.isObject() || !result["group"].isArray() || !result["device"].isArray())
        return DashEvents();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jGroups = Json::Value(Json::arrayValue);
        for (const Json::Value &group : result["group"]) {
            const std::string gid = TextOf(group, "gid");
            if (gid.empty()) continue;
            Json::Value entry(Json::objectValue);
            entry["gid"] = gid;
            entry["name"] = TextOf(group, "name").empty() ? gid : TextOf(group, "name");
            m_jGroups.append(entry);
        }
        std::vector<std::string> order;  // the tree's devices in its order, then the others
        for (const Json::Value &listed : result["device"]) {
            const std::string devid = TextOf(listed, "devid");
            // A device listed twice counts once, with the name and group of its first entry.
            if (devid.empty() || std::count(order.begin(), order.end(), devid)) continue;
            SDevice &device = Device(devid);
            // An empty name leaves the device the one it has, while the group is overwritten even
            // by an empty one.
            if (!TextOf(listed, "name").empty()) device.strName = TextOf(listed, "name");
            device.strGroup = TextOf(listed, "gid");
            order.push_back(devid);
        }
        // Devices the tree does not list keep their place among themselves at the end. With x and
        // a known and a tree of a and b, Device() has made the list x, a, b, and the new order is
        // a, b, x.
        for (const std::string &devid : m_vecDeviceOrder)
            if (!std::count(order.begin(), order.end(), devid)) order.push_back(devid);
        m_vecDeviceOrder = order;
        // Alarms hold a copy of the device's name, so those that came before the tree would go on
        // showing the bare id. The count() test keeps the lookup by [] from adding a device.
        for (Json::Value &alarm : m_alarms)
            if (m_mapDevices.count(alarm["devid"].asString()))
                alarm["name"] = m_mapDevices[alarm["devid"].asString()].strName;
    }
    // The block above has released the mutex; Tree() locks it again, which would hang if this
    // thread still held it.
    return {{"tree", Tree()}};
}

Json::Value CDashState::Tree() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value tree(Json::objectValue);
    tree["groups"] = m_jGroups;
    tree["devices"] = Json::Value(Json::arrayValue);
    for (const std::string &devid : m_vecDeviceOrder) {
        const SDevice &device = m_mapDevices.at(devid);
        Json::Value entry(Json::objectValue);
        entry["devid"] = devid;
        entry["name"] = device.strName;
        entry["gid"] = device.strGroup;
        tree["devices"].append(entry);
    }
    return tree;
}

Json::Value CDashState::Positions() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value positions(Json::objectValue);
    // Trails are kept when the login is lost, and this flag tells the page that they may be out of
    // date.
    positions["stale"] = !m_jConnection["loggedin"].asBool();
    positions["devices"] = Json::Value(Json::arrayValue);
    for (const std::string &devid : m_vecDeviceOrder)
        positions["devices"].append(DeviceJson(devid, m_mapDevices.at(devid)));
    return positions;
}

Json::Value CDashState::Alarms() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value alarms(Json::objectValue);
    alarms["alarms"] = Json::Value(Json::arrayValue);
    for (const Json::Value &alarm : m_alarms) alarms["alarms"].append(alarm);
    return alarms;
}

// Reserves an alarm for one deal. The tests and the reservation happen under one lock, so of two
// requests for the same alarm only one gets DEAL_STARTED. `alarm` is filled only then, and the
// caller must follow up with EndDeal whether or not the deal succeeds, or the alarm stays
// DEAL_IN_PROGRESS.
CDashState::EDealStart CDashState::BeginDeal(const std::string &alarmId, Json::Value &alarm) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto known = std::find_if(m_alarms.begin(), m_alarms.end(), [&](const Json::Value &entry) {
        return entry["alarmid"].asString() == alarmId;
    });
    if (known == m_alarms.end()) return DEAL_UNKNOWN_ALARM;
    if ((*known)["dealt"].asBool()) return DEAL_ALREADY_DEALT;
    if (!m_setDealing.insert(alarmId).second) return DEAL_IN_PROGRESS;
    alarm = *known;
    return DEAL_STARTED;
}

// After a successful deal this belongs behind MarkDealt: with the reservation gone before "dealt"
// is set, a second deal could begin.
void CDashState::EndDeal(const std::string &alarmId) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_setDealing.erase(alarmId);
}

bool CDashState::LoggedIn() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_jConnection["loggedin"].asBool();
}

// Takes the new list in place of the old one, skipping entries without an integer id. An empty
// list is accepted too, and DealReasons then offers its own entry.
DashEvents CDashState::SetDealReasons(const Json::Value &result) {
    if (!result.isObject() || !result["data"].isArray()) return DashEvents();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jDealReasons = Json::Value(Json::arrayValue);
        for (const Json::Value &reason : result["data"]) {
            if (!reason.isObject() || !reason["id"].isInt()) continue;
            Json::Value entry(Json::objectValue);
            entry["id"] = reason["id"].asInt();
            entry["text"] = TextOf(reason, "text");
            m_jDealReasons.append(entry);
        }
    }
    return {{"dealreasons", DealReasons()}};
}

DashEvents CDashState::SetStrategy(const Json::Value &result) {
    // `data` is a reference and needs a value to refer to even when `result` is no object;
    // jsoncpp's shared null serves, and the next line turns it away.
    const Json::Value &data = result.isObject() ? result["data"] : Json::Value::nullSingleton();
    if (!data.isObject()) return DashEvents();
    Json::Value strategy(Json::objectValue);
    // Only a whole number other than 0 switches this on; a missing member or a text counts as off.
    strategy["sound"] = data["sound"].isIntegral() && data["sound"].asInt64() != 0;
    strategy["popup"] = data["popup"].isIntegral() && data["popup"].asInt64() != 0;
    strategy["typenames"] = Json::Value(Json::objectValue);
    if (data["alarmtypes"].isArray()) {
        for (const Json::Value &type : data["alarmtypes"]) {
            if (!type.isObject() || !type["type"].isInt() || TextOf(type, "name").empty()) continue;
            // JSON object keys are texts, so type 7 is stored under "7"; a type listed twice keeps
            // its last name.
            strategy["typenames"][std::to_string(type["type"].asInt())] = TextOf(type, "name");
        }
    }
    {
        // The object is complete by now, so the lock covers just the assignment.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jStrategy = strategy;
    }
    return {{"strategy", strategy}};
}

// Until a strategy has been taken, gives one of the same shape with sound and popup off and no
// type names, so the page needs no special case.
Json::Value CDashState::Strategy() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_jStrategy.isNull()) return m_jStrategy;
    Json::Value none(Json::objectValue);
    none["sound"] = false;
    none["popup"] = false;
    none["typenames"] = Json::Value(Json::objectValue);
    return none;
}

Json::Value CDashState::DealReasons() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value reasons(Json::objectValue);
    reasons["reasons"] = m_jDealReasons;
    // With no reasons from the platform, one plain entry is offered so that an alarm can still be
    // dealt with.
    if (m_jDealReasons.empty()) {
        Json::Value plain(Json::objectValue);
        plain["id"] = kPlainDealType;
        plain["text"] = "dealt with";
        reasons["reasons"].append(plain);
    }
    return reasons;
}

// Tests against the list that the page is given, so the plain entry is valid just when it is
// offered. DealReasons returns a copy, and the loop runs without the lock.
bool CDashState::KnownDealType(int32_t dealType) const {
    const Json::Value reasons = DealReasons();
    for (const Json::Value &reason : reasons["reasons"])
        if (reason["id"].asInt() == dealType) return true;
    return false;
}

std::vector<std::string> CDashState::GroupIds() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> ids;
    for (const Json::Value &group : m_jGroups) ids.push_back(group["gid"].asString());
    return ids;
}

// Includes devices that no tree has listed, known only from alarms, positions or online notices.
std::vector<std::string> CDashState::DeviceIds() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vecDeviceOrder;
}
