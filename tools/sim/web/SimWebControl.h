// Control lines that steer the simulator's web side.
#pragma once

#include "SimBalanceService.h"
#include "SimControl.h"
#include "SimKeyService.h"

// balance, keyuser, keyrefuse.
void AddWebControlLines(CSimControl &control, CSimBalanceService &balance, CSimKeyService &keys);
