// Callbacks and debug lines as tarvo-cli prints them.
#pragma once

#include <cstdint>
#include <string>

// A moment of the local clock, with its date and its offset from UTC.
struct SClockTime {
    int nHour;
    int nMinute;
    int nSecond;
    int nMillisecond;
    int nYear;
    int nMonth;  // 1 to 12
    int nDay;
    int nZoneMinutes;  // east of UTC
};

// "login accepted", "alarm records", ...; "unknown kind" for a kind the library does not post.
const char *CallbackKindName(int32_t kind);

// A header "hh:mm:ss.mmm callback <kind> <name>", then the data indented below it: alarm
// records at a glance, other JSON indented, any other text as it is. Secrets are masked.
std::string FormatCallback(const SClockTime &time, int32_t kind, const void *data, int32_t length);

// One compact JSON object on one line, for scripts: {"type": "callback", "time": IsoTime,
// "callback": kind, "name": "...", "data": the data as JSON (a text when it is not JSON, null
// when there is none)}. Secrets are masked.
std::string CallbackJsonLine(const SClockTime &time, int32_t kind, const void *data,
                             int32_t length);

// "hh:mm:ss.mmm".
std::string ClockText(const SClockTime &time);
// ISO 8601 with the zone: "2024-05-01T09:05:07.042+03:00".
std::string IsoTime(const SClockTime &time);

// A debug line ("\nTarvo - ...\n") without the newlines around it, its CR LF as LF.
std::string FormatDebugLine(const char *line);
