// Device-online status: the stream of changes switched on and off, and the one-shot query.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// Sent in any session state: the send reports it. Only "userid", "iszip" and "didl" go out.
int32_t GetDevOnlineCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                            char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// Stores "callback" and "userdata" for the device-online notices (0 when absent or not an
// integer: the notices then go to the default callback), turns them on and sends the
// registration. No handle, no wait; while not connected it is sent after the next login.
int32_t RecvDevOnlineCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                             char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// Turns the notices off and sends the unregistration; the stored callback stays.
int32_t StopDevOnlineCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                             char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
