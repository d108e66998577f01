/*
 * Lays out callbacks and debug lines either for a person or for a script. Both callback forms
 * first cut the raw data down to its text, try it as JSON and mask secrets in the parsed value
 * before anything is written. The readable form then picks a layout by callback kind, while the
 * script form always gives one line of JSON.
 */
#include "cli/CallbackFormat.h"

#include <json/json.h>

#include <cstdio>

#include "cli/AlarmRecords.h"
#include "cli/JsonView.h"
#include "cli/Secrets.h"

namespace {

struct SKindName {
    int32_t nKind;
    const char *pszName;
};

const SKindName kKinds[] = {
    {1, "connection broken"},
    {2, "connected"},
    {3, "login refused or timed out"},
    {4, "login accepted"},
    {5, "alarm records"},
    {6, "alarm notice"},
    {7, "alarm records, class 0"},
    {10, "result"},
    {11, "device online"},
    {12, "operator notice"},
    {100, "callback thread started"},
    {101, "callback thread ending"},
};

const char kIndent[] = "  ";

bool CarriesAlarmRecords(int32_t kind) { return kind == 5 || kind == 7; }

std::string Header(const SClockTime &time, int32_t kind) {
    return ClockText(time) + " callback " + std::to_string(kind) + " " + CallbackKindName(kind) +
           "\n";
}

// The data as text: the terminating zero and the newline that ends compact JSON dropped.
std::string DataText(const void *data, int32_t length) {
    if (!data || length <= 0) return std::string();
    std::string text(static_cast<const char *>(data), size_t(length));
    // The ends are removed in any order and number: {} followed by a newline and a zero becomes
    // {}.
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Text that is not JSON is returned unchanged. For alarm kinds an empty text from
// FormatAlarmRecords means the value is not a record list, and it then falls through to the
// indented JSON.
std::string Body(int32_t kind, const std::string &text) {
    Json::Value value;
    if (!ParseJsonText(text, value)) return text;
    MaskResultSecrets(std::string(), value);
    if (CarriesAlarmRecords(kind)) {
        std::string records = FormatAlarmRecords(value);
        if (!records.empty()) return records;
    }
    return IndentedJson(value);
}

}  // namespace

std::string ClockText(const SClockTime &time) {
    char clock[32];
    snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", time.nHour, time.nMinute, time.nSecond,
             time.nMillisecond);
    return clock;
}

std::string IsoTime(const SClockTime &time) {
    // The sign is printed on its own, so the division works on the absolute value: -210 minutes
    // gives 210, then 3 and 30, printed as -03:30.
    const int offset = time.nZoneMinutes < 0 ? -time.nZoneMinutes : time.nZoneMinutes;
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%s%c%02d:%02d", time.nYear, time.nMonth,
             time.nDay, ClockText(time).c_str(), time.nZoneMinutes < 0 ? '-' : '+', offset / 60,
             offset % 60);
    return text;
}

std::string CallbackJsonLine(const SClockTime &time, int32_t kind, const void *data,
                             int32_t length) {
    Json::Value line(Json::objectValue);
    line["type"] = "callback";
    line["time"] = IsoTime(time);
    line["callback"] = kind;
    line["name"] = CallbackKindName(kind);
    const std::string text = DataText(data, length);
    // The reference creates the member as null, which is what remains when there is no data. Text
    // that does not parse replaces it as a plain string.
    Json::Value &value = line["data"];
    if (!text.empty() && !ParseJsonText(text, value)) value = text;
    MaskResultSecrets(std::string(), value);
    return CompactJson(line) + "\n";
}

const char *CallbackKindName(int32_t kind) {
    for (const SKindName &entry : kKinds)
        if (entry.nKind == kind) return entry.pszName;
    return "unknown kind";
}

std::string FormatCallback(const SClockTime &time, int32_t kind, const void *data, int32_t length) {
    std::string block = Header(time, kind);
    const std::string text = DataText(data, length);
    if (!text.empty()) block += IndentBlock(Body(kind, text), kIndent);
    return block;
}

// A null line counts as empty. A line made of nothing but newlines still gives one newline, and
// "\nTarvo - x\r\n" becomes "Tarvo - x\n".
std::string FormatDebugLine(const char *line) {
    std::string text;
    for (const char *c = line ? line : ""; *c; ++c)
        if (!(c[0] == '\r' && c[1] == '\n')) text += *c;  // line ends as the terminal's
    size_t start = text.find_first_not_of('\n');
    if (start == std::string::npos) return "\n";
    size_t end = text.find_last_not_of('\n');
    return text.substr(start, end - start + 1) + "\n";
}
