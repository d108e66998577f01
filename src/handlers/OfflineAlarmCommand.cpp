#include "handlers/OfflineAlarmCommand.h"

#include "handlers/AlarmRequests.h"
#include "support/Log.h"
#include "tarvo/TarvoLib.h"

namespace {

// Stored alarms can take long to collect: the query waits this long unless told otherwise.
const int32_t kOfflineQueryTimeout = 30;

}  // namespace

int32_t QueryOfflineAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                                 uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    if (!pulRet) {
        DebugLog("Query alarm need pulRet pararmeter!");
        return RC_BAD_COMMAND;
    }
    return RunRequestCommand(g_OfflineAlarmRequest, SESSION_CHECKED,
                             WithDefaultTimeout(command, kOfflineQueryTimeout),
                             {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
