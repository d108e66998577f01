// The requests of the alarm commands: all go to the alarm server, module "alarmpub".
#pragma once

#include "commands/GatewayRequest.h"

extern const SRequestKind g_AddAlarmSubRequest;      // "addalmsub"
extern const SRequestKind g_DelAlarmSubRequest;      // "delalmsub"
extern const SRequestKind g_QueryAlarmSubRequest;    // "queryalmsub"
extern const SRequestKind g_DealAlarmRequest;        // "dealalarm"
extern const SRequestKind g_OfflineAlarmRequest;     // "queryofflinealm"
extern const SRequestKind g_RecvAlarmRequest;        // "startrecvalm"
extern const SRequestKind g_StopRecvAlarmRequest;    // "stoprecvalm"
extern const SRequestKind g_PushRegRequest;          // "startpushalm"
extern const SRequestKind g_PushUnregRequest;        // "stoppushalm"
// "startrecvalmandquery": its registration, and the query of the stored alarms that follows.
extern const SRequestKind g_RecvAlarmAndQueryRequest;
extern const SRequestKind g_StoredAlarmRequest;
