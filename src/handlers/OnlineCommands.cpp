#include "handlers/OnlineCommands.h"

#include "handlers/DeviceRequests.h"
#include "tarvo/TarvoLib.h"

int32_t GetDevOnlineCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                            uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    Json::Value message = BuildRequest(g_DevOnlineRequest, command);
    // Set after the request is built, so it replaces whatever value the command led to.
    message["parameter"]["iszip"] = 1;
    return SendGatewayRequest(g_DevOnlineRequest, command, message,
                              {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
