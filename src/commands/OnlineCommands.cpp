#include "commands/OnlineCommands.h"

#include "commands/DeviceRequests.h"
#include "commands/LibraryAccess.h"
#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

int32_t GetDevOnlineCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                            uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    Json::Value message = BuildRequest(g_DevOnlineRequest, command);
    message["parameter"]["iszip"] = 1;
    return SendGatewayRequest(g_DevOnlineRequest, command, message,
                              {pulRet, pOutBuf, nOutBufSize, pnExtra});
}

int32_t RecvDevOnlineCommand(const Json::Value &command, uint32_t *, char *, uint32_t,
                             int32_t *) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const SRequestOptions options = ReadRequestOptions(command);
    return GetHandlerRegistry().Session().StartDevOnline(
        reinterpret_cast<TARVO_CALLBACK>(options.nCallback), options.nUserData);
}

int32_t StopDevOnlineCommand(const Json::Value &, uint32_t *, char *, uint32_t, int32_t *) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    return GetHandlerRegistry().Session().StopDevOnline();
}
