// The requests of the alarm commands: all go to the alarm server, module "alarmpub".
#pragma once

#include "handlers/GatewayRequest.h"

extern const SRequestSpec g_AddAlarmSubRequest;      // "addalmsub"
extern const SRequestSpec g_DelAlarmSubRequest;      // "delalmsub"
extern const SRequestSpec g_QueryAlarmSubRequest;    // "queryalmsub"
extern const SRequestSpec g_DealAlarmRequest;        // "dealalarm"
extern const SRequestSpec g_OfflineAlarmRequest;     // "queryofflinealm"
extern const SRequestSpec g_RecvAlarmRequest;        // "startrecvalm"
extern const SRequestSpec g_StopRecvAlarmRequest;    // "stoprecvalm"
extern const SRequestSpec g_PushRegRequest;          // "startpushalm"
extern const SRequestSpec g_PushUnregRequest;        // "stoppushalm"
// "startrecvalmandquery": its registration, and the query of the stored alarms that follows.
extern const SRequestSpec g_RecvAlarmAndQueryRequest;
extern const SRequestSpec g_StoredAlarmRequest;
