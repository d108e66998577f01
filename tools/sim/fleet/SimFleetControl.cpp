/*
 * Puts the "fleet" control line on top of CSimFleet and words its results. One definition declares
 * the nested words and returns one action, which looks at which of them was parsed and calls the
 * matching helper, or prints the roster when there was none. The helpers turn the player's end
 * marks (a null record, a null pointer, zero devices moved) into error answers. State lives in the
 * player, so successive lines carry on where the last one stopped.
 */
#include "SimFleetControl.h"

#include <sstream>

namespace {

// An empty list reads "none", so a group without devices still has text after its colon.
std::string Joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

// Device "7" named "Bus" with status 0 gives "7 (Bus) offline". A group may name a device the
// fleet does not describe; its bare id is then shown.
std::string DeviceText(const SSimFleet &fleet, const std::string &devid) {
    for (const SSimFleetDevice &device : fleet.vecDevices)
        if (device.strId == devid)
            return devid + (device.strName.empty() ? "" : " (" + device.strName + ")") +
                   (device.nOnline ? "" : " offline");
    return devid;
}

// Adds an "s" except for one: "0 alarms", "1 alarm", "2 alarms".
std::string Count(size_t count, const char *what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string Roster(const CSimFleet &player) {
    std::ostringstream out;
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
    return out.str();
}

SSimAnswer PushAlarm(CSimFleet &fleet) {
    const Json::Value record = fleet.PushNextAlarm();
    if (record.isNull()) return SimError("no alarm is left to push");
    return SimOk("alarm " + record["alarmid"].asString() + " of " + record["devid"].asString() +
                 " pushed");
}

SSimAnswer MoveDevices(CSimFleet &fleet) {
    const size_t moved = fleet.MoveDevices();
    if (!moved) return SimError("no device of the fleet has a track");
    return SimOk(std::to_string(moved) + (moved == 1 ? " device" : " devices") + " moved");
}

SSimAnswer PlayOnlineChange(CSimFleet &fleet) {
    const SSimFleetOnlineChange *change = fleet.NextOnlineChange();
    if (!change) return SimError("no online change is left");
    return SimOk(change->strDevice + " is " + (change->nStatus ? "online" : "offline") + " now");
}

}  // namespace

void AddFleetControlLines(CSimControl &control, CSimFleet &fleet) {
    // The closures below copy this pointer, so the fleet must live as long as lines can be run.
    CSimFleet *sim = &fleet;
    control.Add(
        "fleet", "the fleet's users, groups and devices, and what is left to play",
        [sim](CLI::App &line) {
            CLI::App *account = line.add_subcommand(
                "account", "the fleet's user NAME logs in with PASSWORD (gateway and keys)");
            auto name = SimTextArgument(*account, "NAME", "");
            // The name matters: it is what makes the answer show *** for this word.
            auto password = SimTextArgument(*account, "PASSWORD", "");
            CLI::App *alarm = line.add_subcommand("alarm", "push the next alarm");
            CLI::App *gps =
                line.add_subcommand("gps", "move every device with a track to its next position");
            CLI::App *online = line.add_subcommand("online", "play the next online change");
            // None is allowed, for the roster, and at most one, so the order of the tests below
            // decides nothing.
            line.require_subcommand(0, 1);
            // Copies the nested parsers' raw pointers, which stay valid because the line's parser
            // outlives the run of its action.
            return [=]() -> SSimAnswer {
                // Tested when the line runs, not when it is defined, so "help" lists the fleet
                // lines even with no fleet loaded.
                if (!sim->Loaded()) return SimError("no fleet was loaded (tarvo-sim --fleet FILE)");
                if (account->parsed()) {
                    if (!sim->SetPassword(*name, *password))
                        return SimError(*name + " is not a user of the fleet");
                    return SimOk();
                }
                if (alarm->parsed()) return PushAlarm(*sim);
                if (gps->parsed()) return MoveDevices(*sim);
                if (online->parsed()) return PlayOnlineChange(*sim);
                return SimOk(Roster(*sim));
            };
        });
}
