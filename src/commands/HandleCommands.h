// The commands that reach a handler by its handle: "getresult" and "closehandle".
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// "getresult": {"handle", "block" (0), "time" (8 seconds)}; the handler's result text goes to
// pOutBuf and its extra value to pnExtra.
int32_t GetResultCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                         char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// "closehandle": {"handle"}; the handler leaves the live list and is deleted by the sweep.
int32_t CloseHandleCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                           char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
