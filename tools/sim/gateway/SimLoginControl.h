// Text commands that set up the simulator's logins (the executable's stdin and scripts).
#pragma once

#include <ostream>
#include <string>

#include "SimLoginService.h"

// Runs the line when it is one of these and writes its answer; false for any other line.
//   user NAME PASSWORD        accept this user
//   keeplive N|none           the "keeplive" that accepted logins announce
//   refuse CODE               refuse full logins with CODE (0: judge the credentials)
//   relogin CODE              answer relogins with CODE (600: ask for a full login)
//   logins on|off             answer logins and keep-alives, or let them go unanswered
bool RunLoginCommand(CSimLoginService &login, const std::string &line, std::ostream &out);
