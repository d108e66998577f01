#include "commands/HandleCommands.h"

#include "commands/CommandContext.h"
#include "handlers/HandlerRegistry.h"
#include "support/Json.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

namespace {

const uint32_t kDefaultWaitSeconds = 8;

// "handle": an integer (of which the low 32 bits count) or a boolean; false when absent.
bool ReadHandle(const Json::Value &param, uint32_t &handle) {
    const Json::Value *member = FindMember(param, "handle");
    if (!member) return false;
    if (member->isBool()) {
        handle = member->asBool() ? 1 : 0;
        return true;
    }
    const bool bInteger =
        member->type() == Json::intValue || member->type() == Json::uintValue;
    if (!bInteger || !member->isUInt64()) return false;
    handle = uint32_t(member->asUInt64());
    return true;
}

}  // namespace

int32_t GetResultCommand(SCommandContext &context, const Json::Value &command, uint32_t *,
                         char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    const Json::Value &param = ParamOf(command);
    uint32_t handle;
    if (!ReadHandle(param, handle)) return RC_BAD_COMMAND;
    CBusyGuard hold = context.registry.Hold(handle);
    if (!hold) return RC_BAD_HANDLE;
    uint32_t seconds = kDefaultWaitSeconds;
    ReadUInt(param, "time", seconds);
    if (ReadRequestOptions(command).bBlock)
        return hold->WaitResult(pOutBuf, nOutBufSize, pnExtra, int32_t(seconds));
    return hold->GetResult(pOutBuf, nOutBufSize, pnExtra);
}

int32_t CloseHandleCommand(SCommandContext &context, const Json::Value &command, uint32_t *, char *,
                           uint32_t, int32_t *) {
    uint32_t handle;
    if (!ReadHandle(ParamOf(command), handle)) return RC_BAD_COMMAND;
    CBusyGuard hold = context.registry.Hold(handle);
    if (!hold) return RC_BAD_HANDLE;
    // Whoever takes it out of the live list retires it: never twice.
    if (!context.registry.Remove(hold.Get())) return RC_BAD_HANDLE;
    // A caller blocked on it, on another thread, is let go now rather than at its time-out.
    hold->EndWaits(RC_BAD_HANDLE);
    hold->Close();
    context.registry.Retire(hold.Get());
    return RC_OK;
}
