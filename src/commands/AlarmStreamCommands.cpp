#include "commands/AlarmStreamCommands.h"

#include "commands/AlarmRequests.h"
#include "commands/CommandContext.h"
#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

SRegistrationChange RecvAlarmChange(ISession &session, const Json::Value &registration) {
    return {REDO_RECV_ALARM, true, [&session, registration](bool) {
                session.SetRecvAlarmReg(registration);
                session.SetRecvAlarm(true);
            }};
}

int32_t StartRecvAlarmCommand(SCommandContext &context, const Json::Value &command,
                              uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                              int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession(context);
    if (checked != RC_OK) return checked;
    const Json::Value message = BuildRequest(context, g_RecvAlarmRequest, command);
    return SendRegistrationRequest(context, g_RecvAlarmRequest,
                                   RecvAlarmChange(context.registry.Session(), message), command,
                                   message, {pulRet, pOutBuf, nOutBufSize, pnExtra});
}

int32_t StopRecvAlarmCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                             char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t result = RunRequestCommand(context, g_StopRecvAlarmRequest, SESSION_CHECKED,
                                             command, {pulRet, pOutBuf, nOutBufSize, pnExtra});
    if (result == RC_OK) context.registry.Session().SetRecvAlarm(false);
    return result;
}

int32_t StartPushAlarmCommand(SCommandContext &context, const Json::Value &command,
                              uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                              int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const Json::Value message = BuildRequest(context, g_PushRegRequest, command);
    const SRegistrationChange change{REDO_PUSH, true, [&](bool) {
                                         context.registry.Session().SetPushReg(message);
                                         context.registry.Session().SetPushActive(true);
                                     }};
    const int32_t result =
        SendRegistrationRequest(context, g_PushRegRequest, change, command, message,
                                {pulRet, pOutBuf, nOutBufSize, pnExtra});
    if (result != RC_OK && ReadRequestOptions(command).bBlock)
        context.registry.Session().SetPushActive(false);
    return result;
}

int32_t StopPushAlarmCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                             char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const Json::Value message = BuildRequest(context, g_PushUnregRequest, command);
    const SRegistrationChange change{
        REDO_PUSH, false, [&](bool) { context.registry.Session().SetPushActive(false); }};
    return SendRegistrationRequest(context, g_PushUnregRequest, change, command, message,
                                   {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
