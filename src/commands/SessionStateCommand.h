// "getsessionstate": what the session is doing and has been through, as one JSON object.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// Writes the session's state, login status, gateway, counts and last failures as compact JSON
// into pOutBuf: 0, or 202 when the text and its zero do not fit (nothing is written then).
// Reads only; needs no "param" and no "init"; pulRet and pnExtra are left alone.
int32_t GetSessionStateCommand(SCommandContext &context, const Json::Value &command,
                               uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                               int32_t *pnExtra);
