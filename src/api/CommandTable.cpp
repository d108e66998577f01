#include "api/CommandTable.h"

#include "api/HandleCommands.h"
#include "api/ManagementCommands.h"
#include "handlers/OfflineAlarmCommand.h"
#include "handlers/AlarmRequests.h"
#include "handlers/AlarmStreamCommands.h"
#include "handlers/DevSiteTreeCommand.h"
#include "handlers/DeviceRequests.h"
#include "handlers/GpsCommands.h"
#include "handlers/OnlineCommands.h"
#include "handlers/RecvAlarmAndQueryCommand.h"
#include "handlers/SendMsgCommand.h"

// Rows in the order of the command reference; a command joins the table once it is built.
const SCommandEntry g_CommandTable[] = {
    {"init", &InitCommand},
    {"uninit", &UninitCommand},
    {"isconnect", &IsConnectCommand},
    {"loginserver", &LoginServerCommand},
    {"logoutserver", &LogoutServerCommand},
    {"sendmsg", &SendMsgCommand},
    {"addalmsub", &RequestCommand<g_AddAlarmSubRequest, SESSION_CHECKED>},
    {"delalmsub", &RequestCommand<g_DelAlarmSubRequest, SESSION_CHECKED>},
    {"dealalarm", &RequestCommand<g_DealAlarmRequest, SESSION_UNCHECKED>},
    {"queryalmsub", &RequestCommand<g_QueryAlarmSubRequest, SESSION_UNCHECKED>},
    {"startrecvalm", &StartRecvAlarmCommand},
    {"startrecvalmandquery", &RecvAlarmAndQueryCommand},
    {"stoprecvalm", &StopRecvAlarmCommand},
    {"stoppushalm", &StopPushAlarmCommand},
    {"startpushalm", &StartPushAlarmCommand},
    {"queryofflinealm", &QueryOfflineAlarmCommand},
    {"dyngpssub", &GpsSubCommand},
    {"dyngpsunsub", &GpsUnsubCommand},
    {"closehandle", &CloseHandleCommand},
    {"getresult", &GetResultCommand},
    {"getcalendar", &RequestCommand<g_CalendarRequest, SESSION_CHECKED>},
    {"getlastgps", &RequestCommand<g_LastGpsRequest, SESSION_CHECKED>},
    {"getdevsitetree", &DevSiteTreeCommand},
    {"recvdevonline", &RecvDevOnlineCommand},
    {"stopdevonline", &StopDevOnlineCommand},
    {"getdevonline", &GetDevOnlineCommand},
    {nullptr, nullptr},
};

// The result points into the static table, so it stays valid and must not be freed. Matching is
// case-sensitive: "GetClientStrategy" is found, "getclientstrategy" is not.
const SCommandEntry *FindCommand(const std::string &name) {
    // The null name is the only stop condition, there is no row count. New rows must go above that
    // last row: below it they would never be reached, and without it the loop would read past the
    // array. If a name were entered twice, the upper row would win.
    for (const SCommandEntry *row = g_CommandTable; row->pszName; ++row)
        if (name == row->pszName) return row;
    // An empty name also ends here, since no row has one. Callers must test for null before using
    // pfnHandler.
    return nullptr;
}
