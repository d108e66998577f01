/* TarvoLib for C++: three interface objects whose methods build the JSON commands of
 * TARVO_JsonCommand, and two notify interfaces through which the application receives
 * connection notices, alarm records and alarm deal records.
 *
 * Nothing of the C++ standard library crosses this boundary: texts go in as zero-terminated
 * `const char *` (null counts as an empty text), texts come out in the caller's buffers or in
 * records that the library owns. Every method returns a result code of TarvoLib.h and throws
 * nothing. The objects live from loading to unloading; never delete them. */
#ifndef TARVO_TARVOINTERFACES_H
#define TARVO_TARVOINTERFACES_H

#ifndef __cplusplus
#error "TarvoInterfaces.h is for C++; C applications use TarvoLib.h"
#endif

#include <stdint.h>

#include "tarvo/TarvoLib.h"

/* A list of texts: nCount entries; ppszItems may be null when nCount is 0. */
struct STextList {
    const char *const *ppszItems;
    uint32_t nCount;
};

/* A list of signed 32-bit numbers. */
struct SIntList {
    const int32_t *pnItems;
    uint32_t nCount;
};

/* The alarm history query of IAlarm::queryalm, filled by the application. */
struct SAlarmQuery {
    const char *starttime;
    const char *endtime;
    STextList idlist;
    int32_t grade;
    int32_t deal;
    int32_t atype;
    int32_t curcount;
    int32_t pageindex;
};

/* One alarm. Texts are never null. alarminfo, gps and alarm hold the member as compact JSON
 * text followed by one newline ("null\n" when the platform sent none); parse them again to
 * read their content. reserved is always empty. */
struct SAlarmRecord {
    const char *devid;
    const char *alarmid;
    int32_t alarmtype;
    const char *reserved;
    int32_t cmdtype;
    const char *alarminfo;
    int32_t protocol;
    const char *gps;
    const char *alarm;
    const char *time;
};

/* One alarm deal notice: who dealt with which alarms, how, when, and the note given. */
struct SAlarmDealRecord {
    const char *user;
    STextList aidl; /* an entry that the platform did not send as a text is empty */
    int32_t dealtype;
    const char *time;
    const char *markinfo;
};

/* Alarm records that IAlarm::getresult appends to and IAlarm::freeresult releases. Start
 * with an empty list ({nullptr, 0}); the records and the array belong to the library. */
struct SAlarmRecordList {
    SAlarmRecord **ppRecords;
    uint32_t nCount;
};

/* Implemented by the application: connection notices, called on the library's callback
 * thread, one call at a time. */
class IDAConnNotify {
public:
    virtual void TARVO_CALL OnConnected() = 0;    /* a TCP connection to the gateway stands */
    virtual void TARVO_CALL OnDisconnected() = 0; /* it broke, or 21 attempts failed in a row */
    virtual void TARVO_CALL OnLoginOK() = 0;      /* a full login was accepted */
    /* A full login was refused or timed out: the answer, or the time-out error, as JSON text,
     * valid during the call only. */
    virtual void TARVO_CALL OnLoginFailed(const char *pszAnswer) = 0;

protected:
    ~IDAConnNotify() {}
};

/* Implemented by the application: alarms and deal notices, called on the library's callback
 * thread, one call at a time, in the order the gateway sent them. The records are valid during
 * the call only. */
class IAlarmNotify {
public:
    virtual void TARVO_CALL OnAlarm(const SAlarmRecord &record) = 0;
    virtual void TARVO_CALL OnAlarmDeal(const SAlarmDealRecord &record) = 0;

protected:
    ~IAlarmNotify() {}
};

/* Room for every answer that IDAConn::loginserver writes, its zero included. */
enum { TARVO_LOGIN_ANSWER_SIZE = 4000 };

/* The library and the gateway connection. Called from a notify method (the library's
 * callback thread), init, uninit, loginserver and logoutserver return RC_IN_CALLBACK. */
class IDAConn {
public:
    virtual int32_t TARVO_CALL init() = 0;   /* {"key":"init"} */
    virtual int32_t TARVO_CALL uninit() = 0; /* {"key":"uninit"} */
    /* Sends nothing. The notices from the next one on go to `notify`; null stops them. When it
     * returns, the previous object is no longer called (a call in progress has ended), so keep
     * the lock that your notify methods take free while you call it. It waits for that call
     * only; called from a notify method it returns at once (that call ends as it began). */
    virtual void TARVO_CALL SetNotify(IDAConnNotify *notify) = 0;
    /* "loginserver" with these members, waiting for the login's outcome (timeout in units of
     * 1.1 seconds). The session's notices then reach the IDAConnNotify and the IAlarmNotify
     * objects. A refused login writes the gateway's answer into pszAnswer (nAnswerSize bytes,
     * TARVO_LOGIN_ANSWER_SIZE hold every answer); otherwise it stays empty. pszAnswer may be
     * null. The password is never logged. */
    virtual int32_t TARVO_CALL loginserver(const char *svrip, int32_t svrport, uint32_t conntype,
                                           const char *username, const char *password,
                                           int32_t timeout, char *pszAnswer,
                                           uint32_t nAnswerSize) = 0;
    virtual int32_t TARVO_CALL logoutserver() = 0; /* {"key":"logoutserver"} */

protected:
    ~IDAConn() {}
};

/* Alarms. pulRet (may be null) receives the handle of the request, as with TARVO_JsonCommand;
 * read its answer with getresult (here, or IHandler's), release it with IHandler::closehandle. */
class IAlarm {
public:
    /* Sends nothing; as IDAConn::SetNotify, for alarm records and deal records. */
    virtual void TARVO_CALL SetNotify(IAlarmNotify *notify) = 0;
    /* "startrecvalm" {"id","lantype","pnum","type"}: pushed alarms start reaching OnAlarm. */
    virtual int32_t TARVO_CALL startrecvalm(uint32_t *pulRet, int32_t type, const char *id,
                                            const char *pnum, int32_t lantype) = 0;
    /* "stoprecvalm" {"id","pnum","type"}. */
    virtual int32_t TARVO_CALL stoprecvalm(uint32_t *pulRet, int32_t type, const char *id,
                                           const char *pnum) = 0;
    /* Deals with alarms: "dealalarm" {"alarmidl","alarmtype","dealtype","alarmdes": markinfo}. */
    virtual int32_t TARVO_CALL clearalarm(const STextList &alarmIds, const SIntList &alarmTypes,
                                          int32_t dealtype, const char *markinfo,
                                          uint32_t *pulRet) = 0;
    /* "queryalm" with the members of the query; a null query returns RC_BAD_COMMAND and sends
     * nothing. */
    virtual int32_t TARVO_CALL queryalm(const SAlarmQuery *query, uint32_t *pulRet) = 0;
    /* "getresult" for the handle, without waiting: each element of the answer's "data"
     * appends one record to `records` (RC_NO_RESULT while there is no answer; RC_BUFFER_SMALL
     * and nothing appended for an answer over 5 MiB). */
    virtual int32_t TARVO_CALL getresult(uint32_t handle, SAlarmRecordList &records) = 0;
    /* "addalmsub" / "delalmsub" {"alarmtypel","gidl"}: alarms of these device groups. */
    virtual int32_t TARVO_CALL addgroupalmsub(const STextList &groupIds,
                                              const SIntList &alarmTypes, uint32_t *pulRet) = 0;
    virtual int32_t TARVO_CALL delgroupalmsub(const STextList &groupIds,
                                              const SIntList &alarmTypes, uint32_t *pulRet) = 0;
    /* "addalmsub" / "delalmsub" {"alarmtypel","didl"}: alarms of these devices. */
    virtual int32_t TARVO_CALL adddevalmsub(const STextList &deviceIds,
                                            const SIntList &alarmTypes, uint32_t *pulRet) = 0;
    virtual int32_t TARVO_CALL deldevalmsub(const STextList &deviceIds,
                                            const SIntList &alarmTypes, uint32_t *pulRet) = 0;
    /* Releases every record of the list and empties it. */
    virtual void TARVO_CALL freeresult(SAlarmRecordList &records) = 0;

protected:
    ~IAlarm() {}
};

/* Results kept under a handle. */
class IHandler {
public:
    /* "getresult" for the handle, without waiting: the answer's text into pszResult
     * (nResultSize bytes with the zero; empty when there is none). RC_NO_RESULT while no answer
     * is there, RC_BUFFER_SMALL when it does not fit. */
    virtual int32_t TARVO_CALL getresult(uint32_t handle, char *pszResult,
                                         uint32_t nResultSize) = 0;
    /* "closehandle": the handle names nothing afterwards. */
    virtual int32_t TARVO_CALL closehandle(uint32_t handle) = 0;

protected:
    ~IHandler() {}
};

/* The one object of each kind, the same on every call, never null, before "init" as well. */
extern "C" {
TARVO_API IDAConn *TARVO_CALL GetIDAConn(void);
TARVO_API IAlarm *TARVO_CALL GetIAlarm(void);
TARVO_API IHandler *TARVO_CALL GetIHandler(void);
}

#endif /* TARVO_TARVOINTERFACES_H */
