// The interface objects: method calls that build the JSON commands, and the notify objects
// that the application gives them.
#pragma once

#include "api/NotifySlot.h"
#include "tarvo/TarvoInterfaces.h"

class CDAConn final : public IDAConn {
public:
    int32_t TARVO_CALL init() override;
    int32_t TARVO_CALL uninit() override;
    void TARVO_CALL SetNotify(IDAConnNotify *notify) override;
    int32_t TARVO_CALL loginserver(const char *svrip, int32_t svrport, uint32_t conntype,
                                   const char *username, const char *password, int32_t timeout,
                                   char *pszAnswer, uint32_t nAnswerSize) override;
    int32_t TARVO_CALL logoutserver() override;

    CNotifySlot<IDAConnNotify> m_Notify;
};

class CAlarm final : public IAlarm {
public:
    void TARVO_CALL SetNotify(IAlarmNotify *notify) override;
    int32_t TARVO_CALL startrecvalm(uint32_t *pulRet, int32_t type, const char *id,
                                    const char *pnum, int32_t lantype) override;
    int32_t TARVO_CALL stoprecvalm(uint32_t *pulRet, int32_t type, const char *id,
                                   const char *pnum) override;
    int32_t TARVO_CALL clearalarm(const STextList &alarmIds, const SIntList &alarmTypes,
                                  int32_t dealtype, const char *markinfo,
                                  uint32_t *pulRet) override;
    int32_t TARVO_CALL queryalm(const SAlarmQuery *query, uint32_t *pulRet) override;
    int32_t TARVO_CALL getresult(uint32_t handle, SAlarmRecordList &records) override;
    int32_t TARVO_CALL addgroupalmsub(const STextList &groupIds, const SIntList &alarmTypes,
                                      uint32_t *pulRet) override;
    int32_t TARVO_CALL delgroupalmsub(const STextList &groupIds, const SIntList &alarmTypes,
                                      uint32_t *pulRet) override;
    int32_t TARVO_CALL adddevalmsub(const STextList &deviceIds, const SIntList &alarmTypes,
                                    uint32_t *pulRet) override;
    int32_t TARVO_CALL deldevalmsub(const STextList &deviceIds, const SIntList &alarmTypes,
                                    uint32_t *pulRet) override;
    void TARVO_CALL freeresult(SAlarmRecordList &records) override;

    CNotifySlot<IAlarmNotify> m_Notify;
};

class CHandler final : public IHandler {
public:
    int32_t TARVO_CALL getresult(uint32_t handle, char *pszResult, uint32_t nResultSize) override;
    int32_t TARVO_CALL closehandle(uint32_t handle) override;
};

// The one object of each, built when the library is loaded.
CDAConn &GetDAConn();
CAlarm &GetAlarm();
CHandler &GetHandler();
