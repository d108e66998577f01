#include "commands/OnlineCommands.h"

#include "commands/CommandContext.h"
#include "commands/DeviceRequests.h"
#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

int32_t GetDevOnlineCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                            char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    Json::Value message = BuildRequest(context, g_DevOnlineRequest, command);
    message["parameter"]["iszip"] = 1;
    return SendGatewayRequest(context, g_DevOnlineRequest, command, message,
                              {pulRet, pOutBuf, nOutBufSize, pnExtra});
}

int32_t RecvDevOnlineCommand(SCommandContext &context, const Json::Value &command, uint32_t *,
                             char *, uint32_t, int32_t *) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const SRequestOptions options = ReadRequestOptions(command);
    return context.registry.Session().StartDevOnline(
        reinterpret_cast<TARVO_CALLBACK>(options.nCallback), options.nUserData);
}

int32_t StopDevOnlineCommand(SCommandContext &context, const Json::Value &, uint32_t *, char *,
                             uint32_t, int32_t *) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    return context.registry.Session().StopDevOnline();
}
