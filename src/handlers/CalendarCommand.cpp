/*
 * Runs the calendar request through the shared request path, with the library and the session
 * checked first.
 */
#include "handlers/CalendarCommand.h"

#include "handlers/DeviceRequests.h"

int32_t CalendarCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                        uint32_t nOutBufSize, int32_t *pnExtra) {
    return RunRequestCommand(g_CalendarRequest, true, command,
                             {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
