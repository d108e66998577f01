#include "commands/WebQueryCommand.h"

#include "commands/CommandContext.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

int32_t RunWebQueryCommand(SCommandContext &context, WebQueryMaker make, bool bCheckLibrary,
                           int32_t waitDefault, const Json::Value &command,
                           const SCommandOutput &out) {
    if (bCheckLibrary && CheckLibrary() != RC_OK) return RC_NOT_INIT;
    SRequestDefaults defaults;
    defaults.nWait = waitDefault;
    const SRequestOptions options = ReadRequestOptions(command, defaults);
    CBusyGuard hold;
    CWebQueryThread *pQuery = make(context.registry, 0, hold);
    if (!pQuery) return RC_NO_MEMORY;
    // Off before the query starts: a fast answer must not reach a callback as well.
    if (options.bBlock) pQuery->SetUseCB(false);
    pQuery->Start(command);
    if (!options.bBlock) {
        if (out.pulRet) *out.pulRet = pQuery->GetHandle();
        return RC_OK;
    }
    const int32_t result =
        pQuery->WaitResult(out.pOutBuf, out.nOutBufSize, out.pnExtra, options.nWait);
    pQuery->Close();
    return result;
}
