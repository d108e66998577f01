// Callbacks and debug lines as tarvo-cli prints them.
#pragma once

#include <cstdint>
#include <string>

struct SClockTime {
    int nHour;
    int nMinute;
    int nSecond;
    int nMillisecond;
};

// "login accepted", "alarm records", ...; "unknown kind" for a kind the library does not post.
const char *CallbackKindName(int32_t kind);

// A header "hh:mm:ss.mmm callback <kind> <name>", then the data indented below it: alarm
// records at a glance, other JSON indented, any other text as it is. Secrets are masked.
std::string FormatCallback(const SClockTime &time, int32_t kind, const void *data, int32_t length);

// One compact JSON object on one line, for scripts: {"callback": kind, "name": "...",
// "time": "hh:mm:ss.mmm", "data": the data as JSON (a text when it is not JSON, null when
// there is none)}. Secrets are masked.
std::string CallbackJsonLine(const SClockTime &time, int32_t kind, const void *data,
                             int32_t length);

// "hh:mm:ss.mmm".
std::string ClockText(const SClockTime &time);

// A debug line ("\nTarvo - ...\n") without the newlines around it, its CR LF as LF.
std::string FormatDebugLine(const char *line);
