// "getdevsitetree": the organisation tree of the web service, by handle, callback or waiting.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "commands/CommandContext.h"

// The web server is "svrip" and "svrport" when both are given, else the data service of the
// balance server's table (3 when there is none; 26 for a "svrip" that is no plain host). The
// web user is "user" with "pass" (empty when absent), else the login's user and password.
int32_t DevSiteTreeCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                           char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra);
