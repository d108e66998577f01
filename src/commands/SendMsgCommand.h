// "sendmsg": sends bytes that the application built itself to any server behind the gateway.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// The first nOutBufSize bytes of pOutBuf go out as they are, to server type "svrid" and
// number "svridsn" (low 16 bits each). When blocking, the answer overwrites them; its
// callback delivery stays on even then.
int32_t SendMsgCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                       char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
