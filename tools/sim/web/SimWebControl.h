// Control lines that steer the simulator's web side.
#pragma once

#include "SimBalanceService.h"
#include "SimControl.h"
#include "SimKeyService.h"
#include "SimWebServer.h"

// balance, keyuser, keyrefuse, webplan.
void AddWebControlLines(CSimControl &control, CSimBalanceService &balance, CSimKeyService &keys,
                        CSimWebServer &server);
