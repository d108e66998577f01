// Device-online status: the stream of changes switched on and off, and the one-shot query.
#pragma once

#include <cstdint>

#include <json/json.h>

// Sent in any session state: the send reports it. Only "userid", "iszip" and "didl" go out.
int32_t GetDevOnlineCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                            uint32_t nOutBufSize, int32_t *pnExtra);
