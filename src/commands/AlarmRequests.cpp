#include "commands/AlarmRequests.h"

#include "handlers/OffLineAlmHandler.h"
#include "handlers/StreamHandlers.h"
#include "session/Packet.h"

namespace {

const char kAlarmModule[] = "alarmpub";
const int32_t kAlarmWait = 20;
const int32_t kPushWait = 10;
// Stored alarms can take long to collect: their queries wait this long unless told otherwise,
// blocking or not.
const SRequestDefaults kStoredAlarmDefaults = {30, 30};

}  // namespace

const SRequestKind g_AddAlarmSubRequest = {
    kAlarmModule, "addalarmsub", {true, {"gidl", "didl", "alarmtypel"}, {}, {}},
    false, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, {kAlarmWait}};

const SRequestKind g_DelAlarmSubRequest = {
    kAlarmModule, "delalarmsub", {true, {"gidl", "didl", "alarmtypel"}, {}, {}},
    false, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, {kAlarmWait}};

const SRequestKind g_QueryAlarmSubRequest = {
    kAlarmModule, "qalarmsub", {true, {"gidl", "didl"}, {}, {}},
    false, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, {kAlarmWait}};

const SRequestKind g_DealAlarmRequest = {
    kAlarmModule, "dealalarm",
    {true, {"alarmidl", "alarmdes", "alarmtype", "didl"}, {{"dealtype", 0}}, {}},
    true, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, {kAlarmWait}};

// The alarm server is told the query's time-out too (OfflineAlarmCommand).
const SRequestKind g_OfflineAlarmRequest = {
    kAlarmModule, "queryalarm",
    {true,
     {"idlist", "timeout"},
     {{"grade", 0}, {"dealtype", 0}, {"curcount", 100}, {"pageindex", 0}},
     {}},
    false, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, kStoredAlarmDefaults};

const SRequestKind g_RecvAlarmRequest = {
    kAlarmModule, "regalarm", {true, {"type", "id", "pnum", "lantype"}, {}, {}},
    false, true, SVRTYPE_AS, &MakeHandler<CAlmRecvMsg>, {kAlarmWait}};

const SRequestKind g_StopRecvAlarmRequest = {
    kAlarmModule, "unregalarms", {false, {"type", "id", "pnum"}, {}, {}},
    false, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, {kAlarmWait}};

const SRequestKind g_PushRegRequest = {
    kAlarmModule, "regpush",
    {true, {}, {{"type", 6}, {"lantype", 0}}, {{"id", ""}, {"pnum", ""}}},
    false, false, SVRTYPE_AS, &MakeHandler<CRecvPushHandler>, {kPushWait}};

const SRequestKind g_PushUnregRequest = {
    kAlarmModule, "unregpush", {true, {}, {{"type", 6}}, {{"id", ""}, {"pnum", ""}}},
    false, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, {kPushWait}};

const SRequestKind g_RecvAlarmAndQueryRequest = {
    kAlarmModule, "regalarm", {false, {"type", "id", "pnum", "lantype"}, {}, {}},
    true, true, SVRTYPE_AS, &MakeHandler<CAlmRecvMsg>, {kAlarmWait}};

const SRequestKind g_StoredAlarmRequest = {
    kAlarmModule, "queryalarm",
    {false, {"grade", "starttime", "endtime", "latetime"},
     {{"dealtype", 1}, {"curcount", 1000}, {"pageindex", 0}}, {}},
    true, false, SVRTYPE_AS, &MakeHandler<COffLineAlmHandler>, kStoredAlarmDefaults};
