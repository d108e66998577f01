#include "handlers/AlarmStreamCommands.h"

#include "handlers/AlarmRequests.h"
#include "session/Tarvo.h"
#include "tarvo/TarvoLib.h"

int32_t StartRecvAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                              uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession();
    if (checked != RC_OK) return checked;
    const Json::Value message = BuildRequest(g_RecvAlarmRequest, command);
    GetTarvo().SetRecvAlarmReg(message);
    const int32_t result = SendGatewayRequest(g_RecvAlarmRequest, command, message,
                                              {pulRet, pOutBuf, nOutBufSize, pnExtra});
    GetTarvo().SetRecvAlarm(true);
    return result;
}

int32_t StopRecvAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                             uint32_t nOutBufSize, int32_t *pnExtra) {
    const int32_t result = RunRequestCommand(g_StopRecvAlarmRequest, SESSION_CHECKED, command,
                                             {pulRet, pOutBuf, nOutBufSize, pnExtra});
    if (result == RC_OK) GetTarvo().SetRecvAlarm(false);
    return result;
}

int32_t StartPushAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                              uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const Json::Value message = BuildRequest(g_PushRegRequest, command);
    GetTarvo().SetPushReg(message);
    GetTarvo().SetPushActive(true);
    const int32_t result = SendGatewayRequest(g_PushRegRequest, command, message,
                                              {pulRet, pOutBuf, nOutBufSize, pnExtra});
    if (result != RC_OK && IsBlocking(command)) GetTarvo().SetPushActive(false);
    return result;
}

int32_t StopPushAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                             uint32_t nOutBufSize, int32_t *pnExtra) {
    if (CheckLibrary() != RC_OK) return RC_NOT_INIT;
    const Json::Value message = BuildRequest(g_PushUnregRequest, command);
    GetTarvo().SetPushActive(false);
    return SendGatewayRequest(g_PushUnregRequest, command, message,
                              {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
