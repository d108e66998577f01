// Text commands that drive the simulator's web side (the executable's stdin and scripts).
#pragma once

#include <ostream>
#include <string>

#include "SimBalanceService.h"
#include "SimKeyService.h"
#include "SimWebServer.h"

// Runs one command line and writes its answer ("ok" or "error: ..."). Lines:
//   balance JSON              answer balance queries with this table
//   keyuser NAME PASSWORD     hand out keys to this user (neither may hold a space)
//   keyrefuse CODE            refuse every key request with this errorcode (0: check users)
// False when the line is none of these, so that it can go to the gateway's commands.
bool RunWebCommand(CSimBalanceService &balance, CSimKeyService &keys, const std::string &line,
                   std::ostream &out);

// Runs the line when its verb is "webplan" and writes its answer; false for any other verb:
//   webplan PATH now|late MS|error CODE|broken|chunked|none   how requests for PATH are answered
bool RunWebPlanCommand(CSimWebServer &server, const std::string &line, std::ostream &out);
