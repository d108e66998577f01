#include "handlers/GpsCommands.h"

#include "handlers/DeviceRequests.h"
#include "session/Tarvo.h"
#include "tarvo/TarvoLib.h"

namespace {

// Sends the subscription or its end and then sets the mark; a non-blocking call that found
// no handler leaves the mark alone.
int32_t SendAndMarkGps(const SRequestKind &kind, const Json::Value &command,
                       const Json::Value &message, const SCommandOutput &out, bool bActive) {
    bool bHandlerMade = false;
    const int32_t result = SendGatewayRequest(kind, command, message, out, &bHandlerMade);
    if (!bHandlerMade && !IsBlocking(command)) return result;
    GetTarvo().SetGpsSubActive(bActive);
    return result;
}

}  // namespace

int32_t GpsSubCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                      uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession();
    if (checked != RC_OK) return checked;
    const Json::Value message = BuildRequest(g_GpsSubRequest, command);
    GetTarvo().SetGpsSub(message);
    return SendAndMarkGps(g_GpsSubRequest, command, message,
                          {pulRet, pOutBuf, nOutBufSize, pnExtra}, true);
}

int32_t GpsUnsubCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                        uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession();
    if (checked != RC_OK) return checked;
    return SendAndMarkGps(g_GpsUnsubRequest, command, BuildRequest(g_GpsUnsubRequest, command),
                          {pulRet, pOutBuf, nOutBufSize, pnExtra}, false);
}
