#include "handlers/HandlerRequests.h"

#include <algorithm>

#include "support/Serial.h"
#include "tarvo/TarvoLib.h"

namespace {

const int64_t kLifeBeyondWait = 30;

uint32_t TimeoutForWait(int32_t wait) {
    return uint32_t(std::clamp<int64_t>(int64_t(wait) + kLifeBeyondWait, 0, UINT32_MAX));
}

// A request that was not sent: the caller is told so and must never hear of it again, so its
// new handler goes and pulRet gets its old value back.
void Withdraw(CIfHandler *pHandler, CBusyGuard &hold, uint32_t *pulRet, uint32_t previous) {
    if (pulRet) *pulRet = previous;
    DiscardHandler(pHandler, hold);
}

}  // namespace

void DiscardHandler(CIfHandler *pHandler, CBusyGuard &hold) {
    CHandlerRegistry &registry = pHandler->Registry();
    if (!registry.Remove(pHandler)) return;
    hold = CBusyGuard();
    if (pHandler->IsBusy())
        registry.Retire(pHandler);
    else
        delete pHandler;
}

int32_t SendRequest(CHandlerRegistry &registry, const SRequestOptions &options,
                    uint32_t *pulRet, HandlerMaker make, const RequestSender &send) {
    const uint32_t sn = GetNewSN();
    CBusyGuard hold;
    CIfHandler *pHandler = make(registry, sn, hold);
    if (!pHandler) return RC_NO_MEMORY;
    pHandler->ApplyOptions(options);
    const uint32_t previous = pulRet ? *pulRet : 0;
    if (pulRet) *pulRet = pHandler->GetHandle();
    const int32_t sent = send(sn);
    if (sent != RC_OK) Withdraw(pHandler, hold, pulRet, previous);
    return sent;
}

int32_t SendBlockingRequest(CHandlerRegistry &registry, int32_t wait, uint32_t *pulRet,
                            char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra,
                            HandlerMaker make, const RequestSender &send) {
    const uint32_t sn = GetNewSN();
    CBusyGuard hold;
    if (pulRet) hold = registry.Hold(*pulRet);
    const bool bCreated = !hold;
    const uint32_t previous = pulRet ? *pulRet : 0;
    if (bCreated) {
        if (!make(registry, sn, hold)) return RC_NO_MEMORY;
        if (pulRet) *pulRet = hold->GetHandle();
    }
    CIfHandler *pHandler = hold.Get();
    pHandler->SetUseCB(false);
    pHandler->SetTimeout(TimeoutForWait(wait));
    // A handler that only this call knows takes its answers on this thread, which parses
    // them in place of the connect thread.
    const bool bOnlyHere = bCreated && !pulRet;
    if (bOnlyHere) registry.QueueAnswersForCaller(*pHandler);

    const int32_t sent = send(sn);
    if (sent != RC_OK) {
        if (bOnlyHere) registry.DeliverQueuedAnswers(*pHandler, true);
        if (bCreated) Withdraw(pHandler, hold, pulRet, previous);
        return sent;
    }
    const int32_t result = pHandler->WaitResult(pOutBuf, nOutBufSize, pnExtra, wait);
    if (bOnlyHere) registry.DeliverQueuedAnswers(*pHandler, true);
    // A handle that was never given out names the handler to nobody: it goes with the call.
    if (bCreated && !pulRet)
        DiscardHandler(pHandler, hold);
    else
        pHandler->Close();
    return result;
}
