// Alarm records (callback kinds 5 and 7) laid out to be read at a glance.
#pragma once

#include <json/json.h>

#include <string>

// A count line, then for each record one line with its time, device, alarm type and alarm id,
// followed by one line per other member. An object counts as a list of one record; any other
// value gives an empty text, so that the caller shows it as plain JSON.
std::string FormatAlarmRecords(const Json::Value &records);
