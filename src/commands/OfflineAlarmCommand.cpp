#include "commands/OfflineAlarmCommand.h"

#include "commands/AlarmRequests.h"
#include "support/Log.h"
#include "tarvo/TarvoLib.h"

namespace {

// The gateway is told the query's time-out too, the default one when the command has none.
Json::Value WithTimeoutSent(const Json::Value &command) {
    Json::Value sent = command;
    Json::Value &param = sent["param"];
    if (!param.isObject()) param = Json::Value(Json::objectValue);
    if (param["timeout"].isNull()) param["timeout"] = g_OfflineAlarmRequest.defaults.nWait;
    return sent;
}

}  // namespace

int32_t QueryOfflineAlarmCommand(SCommandContext &context, const Json::Value &command,
                                 uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                                 int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    if (!pulRet) {
        DebugLog("Query alarm need pulRet pararmeter!");
        return RC_BAD_COMMAND;
    }
    return RunRequestCommand(context, g_OfflineAlarmRequest, SESSION_CHECKED,
                             WithTimeoutSent(command), {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
