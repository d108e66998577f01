// The fleet as the dashboard sees it: the connection, the device tree, each device's online
// state and last positions, and the alarms, newest first. Fed by the library's callbacks, by
// the session's queries and by its answers on the session's state; every change comes back as
// the events that tell the page about it. Safe to use from any thread.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dash/ConnectionView.h"
#include "dash/DashEvent.h"

class CDashState {
public:
    static constexpr size_t kTrailLength = 8;    // positions kept per device
    static constexpr size_t kAlarmLimit = 200;   // alarms kept, the oldest dropped first
    static constexpr int32_t kPlainDealType = 1;  // the deal type while the platform names none

    // One callback of the library: its kind and its data as text. Data that is not what the
    // kind carries changes nothing, and nor do the connection notices: the connection is what
    // the session's state says.
    DashEvents OnCallback(int32_t kind, const std::string &text);
    // An answer of "getsessionstate": a "connection" event when what the page shows changed.
    DashEvents SetSessionState(const Json::Value &session);
    // The result of "getdevsitetree": its "group" and "device" lists.
    DashEvents SetTree(const Json::Value &result);
    // Position records, as "getlastgps" answers in its "d" list.
    DashEvents AddPositions(const Json::Value &records);
    // An alarm dealt with from here, before the platform's notice says so to everyone.
    DashEvents MarkDealt(const Json::Value &notice);
    // The answer of "getalmdealreason": its "data" list of {"id", "text"}.
    DashEvents SetDealReasons(const Json::Value &result);
    // The answer of "GetClientStrategy": its "data" object, of which the dashboard reads
    // "sound", "popup" and, in "alarmtypes", the entries that name a type: {"type", "name"}.
    DashEvents SetStrategy(const Json::Value &result);

    // A deal from the page may start only for an alarm that is known, open and not being
    // dealt with already; EndDeal lets the next one start once it has ended, dealt or not.
    enum EDealStart { DEAL_STARTED, DEAL_UNKNOWN_ALARM, DEAL_ALREADY_DEALT, DEAL_IN_PROGRESS };
    EDealStart BeginDeal(const std::string &alarmId, Json::Value &alarm);
    void EndDeal(const std::string &alarmId);
    // Logged in, as the session's state said last.
    bool LoggedIn() const;

    // The connection, as ConnectionView.h has it.
    Json::Value Connection() const;
    // {"groups": [{"gid", "name"}], "devices": [{"devid", "name", "gid"}]}
    Json::Value Tree() const;
    // {"stale": not logged in, so positions and online states are as last heard,
    //  "devices": [{"devid", "name", "gid", "online", "trail": [{"lat", "lng", ...}]}]}
    Json::Value Positions() const;
    // {"alarms": [alarm, ...]} newest first. An alarm: "alarmid", "devid", "name" (the
    // device's), "alarmtype", "time", "text", "stored" (asked for, not seen as it happened),
    // "position" when it has one, "dealt", and once dealt "dealuser", "dealnote", "dealtype".
    Json::Value Alarms() const;
    // {"reasons": [{"id", "text"}]}: the platform's, or the one plain deal type 1 while it
    // has given none.
    Json::Value DealReasons() const;
    bool KnownDealType(int32_t dealType) const;
    // {"sound": bool, "popup": bool, "typenames": {"TYPE": name}}: what the platform asks of
    // a client when alarms come, and the alarm types it names.
    Json::Value Strategy() const;
    std::vector<std::string> GroupIds() const;
    std::vector<std::string> DeviceIds() const;

private:
    struct SDevice {
        std::string strName;
        std::string strGroup;
        int nOnline = -1;  // -1: not known yet
        std::deque<Json::Value> trail;
    };

    DashEvents OnAlarmRecords(const Json::Value &records);
    DashEvents OnPositionRecords(const Json::Value &records);
    DashEvents OnOnline(const Json::Value &data);
    DashEvents OnDeal(const Json::Value &notice);
    // The caller holds m_mutex.
    Json::Value DeviceJson(const std::string &devid, const SDevice &device) const;
    SDevice &Device(const std::string &devid);
    bool AddPosition(const Json::Value &record, DashEvents &events);

    mutable std::mutex m_mutex;
    CConnectionView m_connectionView;
    Json::Value m_jConnection = m_connectionView.Update(Json::Value(Json::objectValue));
    Json::Value m_jGroups = Json::Value(Json::arrayValue);
    std::map<std::string, SDevice> m_mapDevices;
    std::vector<std::string> m_vecDeviceOrder;  // as the tree and the streams named them
    std::deque<Json::Value> m_alarms;           // newest first
    std::set<std::string> m_setDealing;         // alarms whose deal from the page is under way
    Json::Value m_jDealReasons = Json::Value(Json::arrayValue);
    Json::Value m_jStrategy;  // null until the platform has answered
};
