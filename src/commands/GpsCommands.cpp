#include "commands/GpsCommands.h"

#include "commands/CommandContext.h"
#include "commands/DeviceRequests.h"
#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

namespace {

// The subscription's mark follows the command, but a non-blocking call that found no handler
// leaves it alone.
SRegistrationChange GpsChange(ISession &session, const Json::Value &command,
                              const Json::Value *pSubscription) {
    const bool bBlocking = ReadRequestOptions(command).bBlock;
    const bool bActive = pSubscription != nullptr;
    const Json::Value stored = bActive ? *pSubscription : Json::Value();
    return {REDO_GPS, bActive, [&session, bBlocking, bActive, stored](bool bFrameMade) {
                if (bActive) session.SetGpsSub(stored);
                if (bFrameMade || bBlocking) session.SetGpsSubActive(bActive);
            }};
}

}  // namespace

int32_t GpsSubCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                      char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession(context);
    if (checked != RC_OK) return checked;
    const Json::Value message = BuildRequest(context, g_GpsSubRequest, command);
    return SendRegistrationRequest(context, g_GpsSubRequest,
                                   GpsChange(context.registry.Session(), command, &message),
                                   command, message, {pulRet, pOutBuf, nOutBufSize, pnExtra});
}

int32_t GpsUnsubCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                        char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession(context);
    if (checked != RC_OK) return checked;
    return SendRegistrationRequest(context, g_GpsUnsubRequest,
                                   GpsChange(context.registry.Session(), command, nullptr), command,
                                   BuildRequest(context, g_GpsUnsubRequest, command),
                                   {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
