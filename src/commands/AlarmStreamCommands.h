// The commands that switch alarm receiving and the alarm push on and off; the session keeps
// what they switched on and sends it again after each full login.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"
#include "commands/GatewayRequest.h"

// Storing the alarm-receive registration and turning receiving on, as one registration step.
SRegistrationChange RecvAlarmChange(ISession &session, const Json::Value &registration);

// Stores the registration and turns receiving on, whatever the send gives.
int32_t StartRecvAlarmCommand(SCommandContext &context, const Json::Value &command,
                              uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                              int32_t *pnExtra);
// Turns receiving off only when the result is 0; the stored registration stays.
int32_t StopRecvAlarmCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                             char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// Stores the registration and turns the push on before sending, also while not connected; a
// blocking call that fails turns it off again.
int32_t StartPushAlarmCommand(SCommandContext &context, const Json::Value &command,
                              uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                              int32_t *pnExtra);
// Turns the push off, then sends the unregistration.
int32_t StopPushAlarmCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                             char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
