#include "commands/DeviceRequests.h"

#include "handlers/DevOnlineHandler.h"
#include "handlers/QueryGpsHandler.h"
#include "handlers/StreamHandlers.h"
#include "session/Packet.h"

namespace {

const int32_t kGpsSubWait = 30;
const int32_t kQueryWait = 20;

}  // namespace

const SRequestKind g_GpsSubRequest = {
    "alarmpub", "subgps", {true, {"gidl", "didl", "area"}, {}, {}},
    false, true, SVRTYPE_AS, &MakeHandler<CRecvGpsHandler>, {kGpsSubWait}};

const SRequestKind g_GpsUnsubRequest = {
    "alarmpub", "unsubgps", {true, {}, {}, {}},
    false, false, SVRTYPE_AS, &MakeHandler<CIfHandler>, {kGpsSubWait}};

const SRequestKind g_LastGpsRequest = {
    "ap", "qlgps", {true, {"didl", "gid"}, {}, {}},
    false, false, SVRTYPE_AS, &MakeHandler<CQueryGpsHandler>, {kQueryWait}};

const SRequestKind g_CalendarRequest = {
    "storm", "getcalendar",
    {true, {"filetype", "streamtype", "calendartype", "querytime"}, {}, {}},
    false, false, SVRTYPE_CG, &MakeHandler<CIfHandler>, {kQueryWait}};

const SRequestKind g_DevOnlineRequest = {
    "ols", "getoldevice", {false, {"didl"}, {}, {}},
    false, false, SVRTYPE_OS, &MakeHandler<CDevOnlineHandler>, {kQueryWait}};
