// The requests of the GPS, device-online and storage-calendar commands.
#pragma once

#include "commands/GatewayRequest.h"

extern const SRequestKind g_GpsSubRequest;        // "dyngpssub"
extern const SRequestKind g_GpsUnsubRequest;      // "dyngpsunsub"
extern const SRequestKind g_LastGpsRequest;       // "getlastgps"
extern const SRequestKind g_CalendarRequest;      // "getcalendar"
// "getdevonline"; the command adds "iszip": 1, the compact answer its handler reads.
extern const SRequestKind g_DevOnlineRequest;
