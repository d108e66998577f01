// Control lines that play the simulator's fleet.
#pragma once

#include "SimControl.h"
#include "SimFleet.h"

// fleet, fleet account NAME PASSWORD, fleet alarm, fleet gps, fleet online.
void AddFleetControlLines(CSimControl &control, CSimFleet &fleet);
