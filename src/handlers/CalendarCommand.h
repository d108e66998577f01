// "getcalendar": the storage calendar of a device's recorded files.
#pragma once

#include <cstdint>

#include <json/json.h>

int32_t CalendarCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                        uint32_t nOutBufSize, int32_t *pnExtra);
