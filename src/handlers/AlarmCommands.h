// The alarm commands that send one request and change nothing in the session: the alarm
// subscriptions, dealing with alarms and the query of stored alarms.
#pragma once

#include <cstdint>

#include <json/json.h>

int32_t AddAlarmSubCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                           uint32_t nOutBufSize, int32_t *pnExtra);
int32_t DelAlarmSubCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                           uint32_t nOutBufSize, int32_t *pnExtra);
// Sent in any session state: the send reports it.
int32_t QueryAlarmSubCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                             uint32_t nOutBufSize, int32_t *pnExtra);
// Sent in any session state; "userid" in UTF-8.
int32_t DealAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                         uint32_t nOutBufSize, int32_t *pnExtra);
// Needs pulRet even when blocking; "timeout" is 30 unless given.
int32_t QueryOfflineAlarmCommand(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                                 uint32_t nOutBufSize, int32_t *pnExtra);
