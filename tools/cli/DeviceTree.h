// The result of "getdevsitetree" laid out as a tree: each group with its devices under it.
#pragma once

#include <json/json.h>

#include <string>

// A count line, then each group ("name (gid)") with its devices indented below it ("devid
// name"; a device's "gid" names its group), then the devices of no listed group.
// A result without a "group" list and a "device" list (a failure, the platform mode's page)
// gives an empty text, so that the caller shows it as plain JSON.
std::string FormatDeviceTree(const Json::Value &result);
