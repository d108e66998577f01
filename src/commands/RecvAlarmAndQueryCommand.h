// "startrecvalmandquery": registers for alarm receiving and asks for the alarms stored at the
// server in the same call.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// The registration waits or not as "block" says; once it went out, alarm callbacks are held
// back until the stored alarms (always delivered by callback) have come. pulRet receives the
// registration's handle.
int32_t RecvAlarmAndQueryCommand(SCommandContext &context, const Json::Value &command,
                                 uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                                 int32_t *pnExtra);

// The query of stored alarms for the command, "saveparam" included: the session sends it
// again after a reconnection with its "timeout", "callback" and "userdata".
Json::Value BuildStoredAlarmQuery(const Json::Value &command, const std::string &userName);
