// The dynamic GPS subscription switched on and off.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// Stores the subscription and turns it on whatever the send gives, so that one that could not
// be sent goes out after the next login.
int32_t GpsSubCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                      char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// Turns the subscription off whatever the send gives.
int32_t GpsUnsubCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                        char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
