/*
 * Lays out a result with "group" and "device" arrays as text: a line of counts, each group with
 * its devices, then the devices that match no group. Devices are matched to groups by "gid", with
 * one pass over the devices per group and a last pass for the rest.
 */
#include "cli/DeviceTree.h"

#include <set>

#include "cli/JsonView.h"

namespace {

// Gives an empty text for a missing member, a value that is not a string, or an entry that is not
// an object, so a numeric "gid" counts as none.
std::string TextOf(const Json::Value &entry, const char *name) {
    const Json::Value &value = entry.isObject() ? entry[name] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : std::string();
}

std::string Counted(Json::ArrayIndex count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string DeviceLine(const Json::Value &device) {
    if (!device.isObject()) return "  " + CompactJson(device) + "\n";
    std::string line = "  " + TextOf(device, "devid");
    const std::string name = TextOf(device, "name");
    if (!name.empty()) line += "  " + name;
    return line + "\n";
}

// The devices whose "gid" is `gid` (empty: of no known group), one line each.
std::string DevicesOf(const Json::Value &devices, const std::string &gid,
                      const std::set<std::string> &known) {
    std::string lines;
    for (const Json::Value &device : devices) {
        const std::string owner = TextOf(device, "gid");
        // With the one known group A, a device of A is listed there, while a device of B and one
        // without a "gid" both go to the last section.
        const bool bHere = gid.empty() ? !known.count(owner) : owner == gid;
        if (bHere) lines += DeviceLine(device);
    }
    return lines;
}

}  // namespace

std::string FormatDeviceTree(const Json::Value &result) {
    // An empty return tells the caller to show the result another way.
    if (!result.isObject() || !result["group"].isArray() || !result["device"].isArray())
        return std::string();
    const Json::Value &groups = result["group"];
    const Json::Value &devices = result["device"];
    std::set<std::string> known;
    // Empty ids are kept out of the set, or devices without a "gid" would count as grouped and
    // vanish from the output.
    for (const Json::Value &group : groups)
        if (!TextOf(group, "gid").empty()) known.insert(TextOf(group, "gid"));

    std::string text = Counted(groups.size(), "group", "groups") + ", " +
                       Counted(devices.size(), "device", "devices") + "\n";
    for (const Json::Value &group : groups) {
        const std::string gid = TextOf(group, "gid");
        if (gid.empty()) {
            text += "not a group: " + CompactJson(group) + "\n";
            continue;
        }
        const std::string name = TextOf(group, "name");
        text += (name.empty() ? gid : name + " (" + gid + ")") + "\n";
        const std::string members = DevicesOf(devices, gid, known);
        text += members.empty() ? "  no devices\n" : members;
    }
    const std::string loose = DevicesOf(devices, std::string(), known);
    if (!loose.empty()) text += "in no group\n" + loose;
    return text;
}
