// The commands that start and stop the library and its gateway session. Each returns 210 at
// once, with an ERROR line, when called on the callback thread (from a callback or a notify
// object): it could wait there for that very thread.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// "init": starts the socket library and the handler sweep, once; always 0.
int32_t InitCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                    char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// "uninit": stops the session, the socket library and the sweep (deleting the live
// handlers); always 0.
int32_t UninitCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                      char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// "isconnect": 0 while a connection to the gateway stands, 205 while connecting, 204 idle.
int32_t IsConnectCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                         char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// "loginserver": stores the session's parameters and starts it; with "block", waits for the
// login's outcome (its answer in pOutBuf when refused).
int32_t LoginServerCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                           char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
// "logoutserver": stops the session; handlers and the sweep stay.
int32_t LogoutServerCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                            char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
