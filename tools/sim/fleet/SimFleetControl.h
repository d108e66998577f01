// Text commands that play the simulator's fleet (the executable's stdin and scripts).
#pragma once

#include <ostream>
#include <string>

#include "SimFleet.h"

// Runs the line when its verb is "fleet" and writes its answer (a description, "ok: ..." or
// "error: ..."); false for any other verb. Lines:
//   fleet                         its users, groups and devices, and what is left to play
//   fleet account NAME PASSWORD   the fleet's user NAME logs in with PASSWORD (gateway and keys)
//   fleet alarm                   push the next alarm
//   fleet gps                     move every device with a track to its next position
//   fleet online                  play the next online change
bool RunFleetCommand(CSimFleet &fleet, const std::string &line, std::ostream &out);
