#include "commands/SendMsgCommand.h"

#include "commands/CommandContext.h"
#include "commands/GatewayRequest.h"
#include "handlers/HandlerRequests.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/RequestOptions.h"
#include "support/Serial.h"
#include "tarvo/TarvoLib.h"

namespace {

const SRequestDefaults kSendMsgDefaults = {5, 8};

}  // namespace

int32_t SendMsgCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                       char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const Json::Value &param = ParamOf(command);
    int32_t svrId = 0;
    if (!ReadInt(param, "svrid", svrId) || !pOutBuf || nOutBufSize == 0) return RC_BAD_COMMAND;
    const int32_t checked = CheckSession(context);
    if (checked != RC_OK) return checked;
    const uint16_t svrNumber = uint16_t(IntParam(param, "svridsn", 0));
    const SRequestOptions options = ReadRequestOptions(command, kSendMsgDefaults);

    const RequestSender send = [&](uint32_t sn) {
        return context.registry.Session().SendPacket(sn, uint16_t(svrId), svrNumber, pOutBuf,
                                                         nOutBufSize);
    };
    if (!options.bBlock)
        return SendRequest(context.registry, options, pulRet, &MakeHandler<CIfHandler>, send);

    const uint32_t sn = GetNewSN();
    CBusyGuard hold;
    CIfHandler *pHandler = CreateHandler<CIfHandler>(context.registry, sn, hold);
    if (!pHandler) return RC_NO_MEMORY;
    pHandler->ApplyOptions(options);
    if (pulRet) *pulRet = pHandler->GetHandle();
    int32_t result = send(sn);
    if (result == RC_OK)
        result = pHandler->WaitResult(pOutBuf, nOutBufSize, pnExtra, options.nWait);
    pHandler->Close();
    return result;
}
