/*
 * Plays a prepared fleet onto the simulator's services. Load copies the fleet and sets the
 * starting state; after that PushNextAlarm and NextOnlineChange each move an index forward through
 * their list until it runs out, while MoveDevices goes round the tracks without end. The object
 * keeps references to the services, so they must outlive it.
 */
#include "SimFleet.h"

#include <time.h>

#include <algorithm>

namespace {

// "YYYY-MM-DD hh:mm:ss" in local time.
std::string LocalTimeNow() {
    const time_t now = time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Works on a copy, so the fleet's own record stays without a time and the stamp tells when it was
// put on the service.
Json::Value Stamped(Json::Value record) {
    if (!record.isMember("time")) record["time"] = LocalTimeNow();
    return record;
}

}  // namespace

CSimFleet::CSimFleet(CSimLoginService &login, CSimKeyService &keys, CSimServices &services)
    : m_login(login), m_keys(keys), m_services(services) {}

void CSimFleet::Load(const SSimFleet &fleet) {
    if (m_bLoaded) return;
    m_fleet = fleet;
    m_bLoaded = true;
    for (const Json::Value &alarm : m_fleet.vecStoredAlarms)
        m_services.Alarms().AddAlarm(Stamped(alarm), false);
    for (const SSimFleetDevice &device : m_fleet.vecDevices) {
        m_services.Online().SetStatus(device.strId, device.nOnline);
        if (!device.vecTrack.empty()) m_services.Gps().AddPosition(device.strId, device.vecTrack[0]);
    }
}

bool CSimFleet::SetPassword(const std::string &user, const std::string &password) {
    const std::vector<std::string> &users = m_fleet.vecUsers;
    // Checked first, so an unknown user is added to neither service.
    if (std::find(users.begin(), users.end(), user) == users.end()) return false;
    m_login.AddUser(user, password);
    m_keys.AddUser(user, password);
    return true;
}

Json::Value CSimFleet::PushNextAlarm() {
    if (m_nNextAlarm >= m_fleet.vecAlarms.size()) return Json::Value();
    const Json::Value record = Stamped(m_fleet.vecAlarms[m_nNextAlarm++]);
    m_services.Alarms().AddAlarm(record, true);
    return record;
}

size_t CSimFleet::MoveDevices() {
    // Load has set position 0, so the first move goes to 1; a track of three positions runs 1, 2,
    // 0, 1. Tracks of different lengths share this counter, each wrapping by its own length.
    ++m_nStep;
    size_t moved = 0;
    for (const SSimFleetDevice &device : m_fleet.vecDevices) {
        if (device.vecTrack.empty()) continue;
        m_services.Gps().AddPosition(device.strId, device.vecTrack[m_nStep % device.vecTrack.size()]);
        ++moved;
    }
    return moved;
}

const SSimFleetOnlineChange *CSimFleet::NextOnlineChange() {
    if (m_nNextChange >= m_fleet.vecOnlineChanges.size()) return nullptr;
    const SSimFleetOnlineChange &change = m_fleet.vecOnlineChanges[m_nNextChange++];
    // Keeps the fleet's copy in step with the service, because the roster reads the status from
    // there. A device missing from the fleet still has its status set on the service.
    for (SSimFleetDevice &device : m_fleet.vecDevices)
        if (device.strId == change.strDevice) device.nOnline = change.nStatus;
    m_services.Online().SetStatus(change.strDevice, change.nStatus);
    return &change;
}

void LoadSimFleetWeb(const SSimFleet &fleet, CSimQueryServices &queries) {
    for (const std::string &devid : fleet.jRecords.getMemberNames())
        queries.SetRecords(devid, fleet.jRecords[devid]);
    queries.SetStrategy(fleet.jStrategy);
    queries.SetDealReasons(fleet.jDealReasons);
    queries.SetUntreatedAlarms(fleet.vecStoredAlarms);
}
