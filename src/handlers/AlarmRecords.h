// Alarm records and alarm deal records built from the platform's JSON, and the record lists
// that the application receives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "tarvo/TarvoInterfaces.h"

// Pushed records name their command type "cmdype", queried ones "cmdtype".
enum EAlarmRecordSource { ALARM_PUSHED, ALARM_QUERIED };

// An alarm record that owns its texts; the record's pointers point into it.
class CAlarmRecord : public SAlarmRecord {
public:
    // Filled from one record object: texts only from JSON texts, numbers only from integers
    // or booleans, alarminfo, gps and alarm as compact JSON whatever they hold.
    CAlarmRecord(const Json::Value &record, EAlarmRecordSource source);
    CAlarmRecord(const CAlarmRecord &) = delete;
    CAlarmRecord &operator=(const CAlarmRecord &) = delete;

private:
    std::string m_strDevid, m_strAlarmid, m_strAlarminfo, m_strGps, m_strAlarm, m_strTime;
};

typedef std::vector<std::unique_ptr<CAlarmRecord>> AlarmRecords;

// One record per object element of an array, in order; other elements, and a value that is
// not an array, give none.
AlarmRecords AlarmRecordsOf(const Json::Value &records, EAlarmRecordSource source);

// A deal notice's record that owns its texts; an "aidl" that is not an array gives an empty
// list.
class CAlarmDealRecord : public SAlarmDealRecord {
public:
    explicit CAlarmDealRecord(const Json::Value &notice);
    CAlarmDealRecord(const CAlarmDealRecord &) = delete;
    CAlarmDealRecord &operator=(const CAlarmDealRecord &) = delete;

private:
    std::string m_strUser, m_strTime, m_strMarkinfo;
    std::vector<std::string> m_vecAidl;
    std::vector<const char *> m_vecAidlItems;
};

// Moves the records to the end of the list; false, with the list as it was, when there is no
// memory for it.
bool AppendAlarmRecords(AlarmRecords &records, SAlarmRecordList &list);
// Deletes every record of the list (null entries skipped) and empties it.
void FreeAlarmRecords(SAlarmRecordList &list);
