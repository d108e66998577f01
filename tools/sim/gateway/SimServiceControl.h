// Text commands that drive the simulator's services (the executable's stdin and scripts).
#pragma once

#include <ostream>
#include <string>

#include "SimServices.h"

// Runs the line when its verb is a service command and writes its answer ("ok" or
// "error: ..."); false for any other verb. Lines:
//   plan MODULE OPERATION now|twice|none|late MS|error CODE   how such requests are answered
//   alarm JSON             hold the alarm record and push it
//   heldalarm JSON         hold the alarm record for the stored-alarm queries only
//   gps DEVID JSON         the device's position, pushed to GPS subscribers
//   online DEVID STATUS    the device's online status, pushed to registered users
//   calendar DEVID JSON    the device's storage calendar
//   notice JSON            an operator notice
bool RunServiceCommand(CSimServices &services, const std::string &line, std::ostream &out);
