// The command of every web query, as a row of the command table.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"
#include "commands/GatewayRequest.h"
#include "handlers/WebQueryThread.h"

// The command of every web query: a handler with SN 0 started on the command, then either
// waited for ("block": at most "timeout" seconds, `waitDefault` when absent) or left to
// deliver by handle and callback. `bCheckLibrary`: 203 before "init".
int32_t RunWebQueryCommand(SCommandContext &context, WebQueryMaker make, bool bCheckLibrary,
                           int32_t waitDefault, const Json::Value &command,
                           const SCommandOutput &out);

const bool LIBRARY_CHECKED = true;
const bool LIBRARY_UNCHECKED = false;
// Seconds a blocking web query waits when "timeout" is not given.
const int32_t WEB_QUERY_WAIT = 12;

template <class TQuery, bool bCheckLibrary = LIBRARY_UNCHECKED,
          int32_t waitDefault = WEB_QUERY_WAIT>
int32_t WebQueryCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                        char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    return RunWebQueryCommand(context, &MakeWebQuery<TQuery>, bCheckLibrary, waitDefault,
                              command, {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
