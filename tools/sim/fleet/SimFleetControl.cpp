#include "SimFleetControl.h"

#include <sstream>

namespace {

std::string Joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

std::string DeviceText(const SSimFleet &fleet, const std::string &devid) {
    for (const SSimFleetDevice &device : fleet.vecDevices)
        if (device.strId == devid)
            return devid + (device.strName.empty() ? "" : " (" + device.strName + ")") +
                   (device.nOnline ? "" : " offline");
    return devid;
}

std::string Count(size_t count, const char *what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

void WriteRoster(const CSimFleet &player, std::ostream &out) {
    const SSimFleet &fleet = player.Fleet();
    out << "fleet users: " << Joined(fleet.vecUsers) << "\n";
    for (const SSimFleetGroup &group : fleet.vecGroups) {
        std::vector<std::string> devices;
        for (const std::string &devid : group.vecDevices) devices.push_back(DeviceText(fleet, devid));
        out << "fleet group " << group.strId
            << (group.strName.empty() ? "" : " \"" + group.strName + "\"") << ": "
            << Joined(devices) << "\n";
    }
    out << "fleet: " << Count(fleet.vecDevices.size(), "device") << ", "
        << Count(fleet.vecStoredAlarms.size(), "stored alarm") << "; left to play: "
        << Count(player.AlarmsLeft(), "alarm") << ", "
        << Count(player.OnlineChangesLeft(), "online change") << "\n";
}

}  // namespace

bool RunFleetCommand(CSimFleet &fleet, const std::string &line, std::ostream &out) {
    std::istringstream in(line);
    std::string verb, what;
    in >> verb >> what;
    if (verb != "fleet") return false;
    if (!fleet.Loaded()) {
        out << "error: no fleet was loaded (tarvo-sim --fleet FILE)\n";
    } else if (what.empty()) {
        WriteRoster(fleet, out);
    } else if (what == "account") {
        std::string user, password;
        if (!(in >> user >> password)) out << "error: fleet account NAME PASSWORD\n";
        else if (!fleet.SetPassword(user, password))
            out << "error: " << user << " is not a user of the fleet\n";
        else out << "ok\n";
    } else if (what == "alarm") {
        const Json::Value record = fleet.PushNextAlarm();
        if (record.isNull()) out << "error: no alarm is left to push\n";
        else
            out << "ok: alarm " << record["alarmid"].asString() << " of "
                << record["devid"].asString() << " pushed\n";
    } else if (what == "gps") {
        const size_t moved = fleet.MoveDevices();
        if (!moved) out << "error: no device of the fleet has a track\n";
        else out << "ok: " << moved << (moved == 1 ? " device" : " devices") << " moved\n";
    } else if (what == "online") {
        const SSimFleetOnlineChange *change = fleet.NextOnlineChange();
        if (!change) out << "error: no online change is left\n";
        else
            out << "ok: " << change->strDevice << " is " << (change->nStatus ? "online" : "offline")
                << " now\n";
    } else {
        out << "error: fleet [account NAME PASSWORD|alarm|gps|online]\n";
    }
    return true;
}
