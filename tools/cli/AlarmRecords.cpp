/*
 * Turns parsed alarm records into text, one block per record. A single object is first wrapped in
 * a list, so that both shapes take the same path. One table of summary members drives both halves
 * of a block: it sets the order of the leading line and keeps those members out of the lines below
 * it.
 */
#include "cli/AlarmRecords.h"

#include "cli/JsonView.h"

namespace {

struct SSummaryField {
    const char *pszMember;
    const char *pszLabel;  // shown before the value; empty for the time, which leads the line
};

const SSummaryField kSummary[] = {
    {"time", ""}, {"devid", "device "}, {"alarmtype", "type "}, {"alarmid", "id "}};

std::string ValueText(const Json::Value &value) {
    // A member that is absent reads as null from a const value, so absent, null and empty text all
    // show as "-".
    if (value.isNull()) return "-";
    if (value.isString()) return value.asString().empty() ? "-" : value.asString();
    return CompactJson(value);
}

bool InSummary(const std::string &name) {
    for (const SSummaryField &field : kSummary)
        if (name == field.pszMember) return true;
    return false;
}

std::string FormatRecord(unsigned number, const Json::Value &record) {
    std::string text = "#" + std::to_string(number);
    if (!record.isObject()) return text + "  not a record: " + CompactJson(record) + "\n";
    // A record with time "08:00" and devid "7" as its only members gives "#1  08:00  device 7
    // type -  id -", so the line has the same fields for each record.
    for (const SSummaryField &field : kSummary)
        text += std::string("  ") + field.pszLabel + ValueText(record[field.pszMember]);
    text += "\n";
    for (const std::string &name : record.getMemberNames())
        if (!InSummary(name)) text += "    " + name + ": " + ValueText(record[name]) + "\n";
    return text;
}

}  // namespace

std::string FormatAlarmRecords(const Json::Value &records) {
    if (!records.isArray() && !records.isObject()) return std::string();
    Json::Value list = records;
    if (records.isObject()) {
        list = Json::Value(Json::arrayValue);
        list.append(records);
    }
    // An empty array is still a list and gives "0 records", not the empty text that means "not
    // alarm records".
    std::string text =
        std::to_string(list.size()) + (list.size() == 1 ? " record\n" : " records\n");
    unsigned number = 0;
    for (const Json::Value &record : list) text += FormatRecord(++number, record);
    return text;
}
