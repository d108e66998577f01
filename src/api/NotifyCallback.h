// The library's own application callback for applications that use the interface objects.
#pragma once

#include <cstdint>

#include "tarvo/TarvoLib.h"

// Turns the session's notices into calls of the IDAConnNotify object of the CDAConn that
// userData names, and alarm messages (kinds 5 and 6) into records for the IAlarmNotify object.
// Every other kind is ignored, results of kind 10 among them.
void TARVO_CALL NotifyCallback(uintptr_t userData, int32_t kind, const void *data,
                               int32_t length);
