#include "commands/CommandTable.h"

#include "commands/AlarmRequests.h"
#include "commands/AlarmStreamCommands.h"
#include "commands/DevSiteTreeCommand.h"
#include "commands/DeviceRequests.h"
#include "commands/GpsCommands.h"
#include "commands/HandleCommands.h"
#include "commands/ManagementCommands.h"
#include "commands/OfflineAlarmCommand.h"
#include "commands/OnlineCommands.h"
#include "commands/RecvAlarmAndQueryCommand.h"
#include "commands/SendMsgCommand.h"
#include "commands/SessionStateCommand.h"
#include "commands/WebQueryCommand.h"
#include "handlers/BalanceAndKeyQueries.h"
#include "handlers/QueryAlarmHistory.h"
#include "handlers/WebQueries.h"
#include "handlers/WebQueryMerges.h"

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
    {"queryalm", &WebQueryCommand<CQueryAlarmHistory, LIBRARY_CHECKED, ALARM_HISTORY_WAIT>},
    {"queryofflinealm", &QueryOfflineAlarmCommand},
    {"historyalmquery", &WebQueryCommand<CQueryAlarmHistory, LIBRARY_CHECKED, ALARM_HISTORY_WAIT>},
    {"getalmdealreason", &WebQueryCommand<CQueryAlmReason>},
    {"GetClientStrategy", &WebQueryCommand<CQueryAlarmStrategyForDevice>},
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
    {"getbalanceinfo", &WebQueryCommand<CBlanceInfor>},
    {"getloginkey", &WebQueryCommand<CGetLoginKey>},
    {"query_bbrecexist", &WebQueryCommand<CBBRecordExist>},
    {"query_bbrecmonth", &WebQueryCommand<CBBRecordMonth>},
    {"query_bbexist", &WebQueryCommand<CBBExist>},
    {"query_recexist", &WebQueryCommand<CRecordExist>},
    {"query_bbmonth", &WebQueryCommand<CBBMonth>},
    {"query_recmonth", &WebQueryCommand<CRecordMonth>},
    {"query_recfile", &WebQueryCommand<CRecordFileList>},
    {"query_bbdetail", &WebQueryCommand<CBBDetail>},
    {"query_bbcasedetail", &WebQueryCommand<CCaseBlackBox>},
    {"query_bbeventtime", &WebQueryCommand<CBBEventTime>},
    {"getsessionstate", &GetSessionStateCommand},
    {nullptr, nullptr},
};

const SCommandEntry *FindCommand(const std::string &name) {
    for (const SCommandEntry *row = g_CommandTable; row->pszName; ++row)
        if (name == row->pszName) return row;
    return nullptr;
}
