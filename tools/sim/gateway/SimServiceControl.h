// Control lines that feed and steer the simulator's services.
#pragma once

#include "SimControl.h"
#include "SimServices.h"

// The longest delay of a "plan ... late MS": an hour.
const int64_t kSimMaxLateMs = 3600 * 1000;

// plan, alarm, heldalarm, gps, online, calendar, notice.
void AddServiceControlLines(CSimControl &control, CSimServices &services);
