// The requests of the GPS, device-online and storage-calendar commands.
#pragma once

#include "handlers/GatewayRequest.h"

extern const SRequestSpec g_GpsSubRequest;        // "dyngpssub"
extern const SRequestSpec g_GpsUnsubRequest;      // "dyngpsunsub"
extern const SRequestSpec g_LastGpsRequest;       // "getlastgps"
extern const SRequestSpec g_CalendarRequest;      // "getcalendar"
// "getdevonline"; the command adds "iszip": 1, the compact answer its handler reads.
extern const SRequestSpec g_DevOnlineRequest;
