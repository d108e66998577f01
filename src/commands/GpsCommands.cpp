#include "commands/GpsCommands.h"

#include "commands/DeviceRequests.h"
#include "commands/LibraryAccess.h"
#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

namespace {

// The subscription's mark follows the command, but a non-blocking call that found no handler
// leaves it alone.
SRegistrationChange GpsChange(const Json::Value &command, const Json::Value *pSubscription) {
    const bool bBlocking = ReadRequestOptions(command).bBlock;
    const bool bActive = pSubscription != nullptr;
    const Json::Value stored = bActive ? *pSubscription : Json::Value();
    return {REDO_GPS, bActive, [bBlocking, bActive, stored](bool bFrameMade) {
                if (bActive) GetHandlerRegistry().Session().SetGpsSub(stored);
                if (bFrameMade || bBlocking)
                    GetHandlerRegistry().Session().SetGpsSubActive(bActive);
            }};
}

}  // namespace

int32_t GpsSubCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                      uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession();
    if (checked != RC_OK) return checked;
    const Json::Value message = BuildRequest(g_GpsSubRequest, command);
    return SendRegistrationRequest(g_GpsSubRequest, GpsChange(command, &message), command, message,
                                   {pulRet, pOutBuf, nOutBufSize, pnExtra});
}

int32_t GpsUnsubCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                        uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession();
    if (checked != RC_OK) return checked;
    return SendRegistrationRequest(g_GpsUnsubRequest, GpsChange(command, nullptr), command,
                                   BuildRequest(g_GpsUnsubRequest, command),
                                   {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
