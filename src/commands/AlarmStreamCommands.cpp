#include "commands/AlarmStreamCommands.h"

#include "commands/AlarmRequests.h"
#include "commands/LibraryAccess.h"
#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

SRegistrationChange RecvAlarmChange(const Json::Value &registration) {
    return {REDO_RECV_ALARM, true, [registration](bool) {
                GetHandlerRegistry().Session().SetRecvAlarmReg(registration);
                GetHandlerRegistry().Session().SetRecvAlarm(true);
            }};
}

int32_t StartRecvAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                              uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession();
    if (checked != RC_OK) return checked;
    const Json::Value message = BuildRequest(g_RecvAlarmRequest, command);
    return SendRegistrationRequest(g_RecvAlarmRequest, RecvAlarmChange(message), command, message,
                                   {pulRet, pOutBuf, nOutBufSize, pnExtra});
}

int32_t StopRecvAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                             uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t result = RunRequestCommand(g_StopRecvAlarmRequest, SESSION_CHECKED, command,
                                             {pulRet, pOutBuf, nOutBufSize, pnExtra});
    if (result == RC_OK) GetHandlerRegistry().Session().SetRecvAlarm(false);
    return result;
}

int32_t StartPushAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                              uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const Json::Value message = BuildRequest(g_PushRegRequest, command);
    const SRegistrationChange change{REDO_PUSH, true, [&](bool) {
                                         GetHandlerRegistry().Session().SetPushReg(message);
                                         GetHandlerRegistry().Session().SetPushActive(true);
                                     }};
    const int32_t result = SendRegistrationRequest(g_PushRegRequest, change, command, message,
                                                   {pulRet, pOutBuf, nOutBufSize, pnExtra});
    if (result != RC_OK && ReadRequestOptions(command).bBlock)
        GetHandlerRegistry().Session().SetPushActive(false);
    return result;
}

int32_t StopPushAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                             uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const Json::Value message = BuildRequest(g_PushUnregRequest, command);
    const SRegistrationChange change{
        REDO_PUSH, false, [](bool) { GetHandlerRegistry().Session().SetPushActive(false); }};
    return SendRegistrationRequest(g_PushUnregRequest, change, command, message,
                                   {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
