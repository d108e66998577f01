// Control lines that set up the simulator's logins.
#pragma once

#include "SimControl.h"
#include "SimLoginService.h"

// user, keeplive, refuse, relogin, logins.
void AddLoginControlLines(CSimControl &control, CSimLoginService &login);
