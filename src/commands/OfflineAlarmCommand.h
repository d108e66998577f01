// "queryofflinealm": the query of the alarms stored at the server.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// Needs pulRet even when blocking; "timeout" is 30 unless given.
int32_t QueryOfflineAlarmCommand(SCommandContext &context, const Json::Value &command,
                                 uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                                 int32_t *pnExtra);
