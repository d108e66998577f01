/*
 * Turns alarm JSON into the plain structs that the application reads, each backed by an object
 * that owns the texts its pointers refer to. AlarmRecordsOf makes the records as unique pointers,
 * so they vanish with the vector unless AppendAlarmRecords moves them into an application's list.
 * From then on the list owns them as raw pointers, until FreeAlarmRecords deletes them.
 */
#include "handlers/AlarmRecords.h"

#include <new>

#include "support/Json.h"

namespace {

std::string TextOf(const Json::Value &object, const char *name) {
    std::string text;
    ReadText(object, name, text);
    return text;
}

int32_t IntOf(const Json::Value &object, const char *name) {
    int32_t value = 0;
    ReadInt(object, name, value);
    return value;
}

}  // namespace

// The strings are filled in the initialiser list, so the body can point the struct's fields at
// them. They must not change afterwards, or those pointers dangle.
CAlarmRecord::CAlarmRecord(const Json::Value &record, EAlarmRecordSource source)
    : SAlarmRecord(),
      m_strDevid(TextOf(record, "devid")),
      m_strAlarmid(TextOf(record, "alarmid")),
      m_strAlarminfo(WriteCompactJson(MemberOf(record, "alarminfo"))),
      m_strGps(WriteCompactJson(MemberOf(record, "gps"))),
      m_strAlarm(WriteCompactJson(MemberOf(record, "alarm"))),
      m_strTime(TextOf(record, "time")) {
    devid = m_strDevid.c_str();
    alarmid = m_strAlarmid.c_str();
    alarmtype = IntOf(record, "alarmtype");
    reserved = "";
    cmdtype = IntOf(record, source == ALARM_PUSHED ? "cmdype" : "cmdtype");
    alarminfo = m_strAlarminfo.c_str();
    protocol = IntOf(record, "protocol");
    gps = m_strGps.c_str();
    alarm = m_strAlarm.c_str();
    time = m_strTime.c_str();
}

AlarmRecords AlarmRecordsOf(const Json::Value &records, EAlarmRecordSource source) {
    AlarmRecords made;
    if (!records.isArray()) return made;
    for (const Json::Value &record : records)
        if (record.isObject()) made.emplace_back(new CAlarmRecord(record, source));
    return made;
}

CAlarmDealRecord::CAlarmDealRecord(const Json::Value &notice)
    : SAlarmDealRecord(),
      m_strUser(TextOf(notice, "user")),
      m_strTime(TextOf(notice, "time")),
      m_strMarkinfo(TextOf(notice, "markinfo")) {
    const Json::Value &ids = MemberOf(notice, "aidl");
    // An element that is not a string becomes an empty text, which keeps count and positions:
    // ["a", 7, "b"] gives "a", "", "b" and nCount 3.
    if (ids.isArray())
        for (const Json::Value &id : ids) m_vecAidl.push_back(id.isString() ? id.asString() : "");
    // The pointers are taken in a second pass, once m_vecAidl has its final size: growing it moves
    // the strings, which can invalidate earlier c_str() results.
    for (const std::string &id : m_vecAidl) m_vecAidlItems.push_back(id.c_str());
    user = m_strUser.c_str();
    aidl.ppszItems = m_vecAidlItems.data();
    aidl.nCount = uint32_t(m_vecAidlItems.size());
    dealtype = IntOf(notice, "dealtype");
    time = m_strTime.c_str();
    markinfo = m_strMarkinfo.c_str();
}

bool AppendAlarmRecords(AlarmRecords &records, SAlarmRecordList &list) {
    if (records.empty()) return true;
    const size_t count = size_t(list.nCount) + records.size();
    if (count > UINT32_MAX) return false;
    // Whatever can fail comes before the first release(), so a false return leaves both list and
    // records as they were. With 2 entries in the list and 3 new records, count is 5 and the new
    // ones take indexes 2 to 4.
    SAlarmRecord **grown = new (std::nothrow) SAlarmRecord *[count];
    if (!grown) return false;
    for (uint32_t i = 0; i < list.nCount; ++i) grown[i] = list.ppRecords[i];
    size_t next = list.nCount;
    for (std::unique_ptr<CAlarmRecord> &record : records) grown[next++] = record.release();
    records.clear();
    delete[] list.ppRecords;
    list.ppRecords = grown;
    list.nCount = uint32_t(count);
    return true;
}

void FreeAlarmRecords(SAlarmRecordList &list) {
    // The cast makes delete destroy the strings of the derived class as well, so the list may hold
    // only records that were created as CAlarmRecord.
    for (uint32_t i = 0; i < list.nCount; ++i)
        delete static_cast<CAlarmRecord *>(list.ppRecords[i]);
    delete[] list.ppRecords;
    list.ppRecords = nullptr;
    list.nCount = 0;
}
