#include "api/CommandTable.h"

#include "api/HandleCommands.h"
#include "api/ManagementCommands.h"
#include "handlers/AlarmCommands.h"
#include "handlers/AlarmStreamCommands.h"
#include "handlers/CalendarCommand.h"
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
    {"addalmsub", &AddAlarmSubCommand},
    {"delalmsub", &DelAlarmSubCommand},
    {"dealalarm", &DealAlarmCommand},
    {"queryalmsub", &QueryAlarmSubCommand},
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
    {"getcalendar", &CalendarCommand},
    {"getlastgps", &LastGpsCommand},
    {"recvdevonline", &RecvDevOnlineCommand},
    {"stopdevonline", &StopDevOnlineCommand},
    {"getdevonline", &GetDevOnlineCommand},
    {nullptr, nullptr},
};

const SCommandEntry *FindCommand(const std::string &name) {
    for (const SCommandEntry *row = g_CommandTable; row->pszName; ++row)
        if (name == row->pszName) return row;
    return nullptr;
}
