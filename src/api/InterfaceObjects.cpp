#include "api/InterfaceObjects.h"

#include <memory>
#include <new>
#include <string>

#include <json/json.h>

#include "api/NotifyCallback.h"
#include "handlers/AlarmRecords.h"
#include "support/Json.h"
#include "support/Log.h"

namespace {

// The longest "getresult" answer that IAlarm reads, its zero included.
const uint32_t kAlarmResultSize = 5u * 1024u * 1024u;

// Lets callers pass null for a text: the command then carries an empty string.
const char *TextOf(const char *pszText) { return pszText ? pszText : ""; }

Json::Value Command(const char *key) {
    Json::Value command(Json::objectValue);
    command["key"] = key;
    return command;
}

// A null entry becomes "" instead of being skipped, so the array keeps its length and positions. A
// null ppszItems gives an empty array whatever nCount says.
Json::Value TextArray(const STextList &list) {
    Json::Value array(Json::arrayValue);
    for (uint32_t i = 0; list.ppszItems && i < list.nCount; ++i)
        array.append(TextOf(list.ppszItems[i]));
    return array;
}

Json::Value IntArray(const SIntList &list) {
    Json::Value array(Json::arrayValue);
    for (uint32_t i = 0; list.pnItems && i < list.nCount; ++i) array.append(list.pnItems[i]);
    return array;
}

// The local string owns the text that c_str() points to, so it has to live until TARVO_JsonCommand
// returns. The extra integer is not asked for.
int32_t Send(const Json::Value &command, uint32_t *pulRet = nullptr, char *pOutBuf = nullptr,
             uint32_t nOutBufSize = 0) {
    const std::string text = WriteCompactJson(command);
    return TARVO_JsonCommand(text.c_str(), pulRet, pOutBuf, nOutBufSize, nullptr);
}

// Nothing is thrown across the interface: a failure to build the command is a result code.
template <class Body>
int32_t Guarded(Body body) {
    // bad_alloc needs its own handler ahead of the general one, or running out of memory would be
    // reported as RC_FAILED.
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return RC_NO_MEMORY;
    } catch (...) {
        return RC_FAILED;
    }
}

// A caller's text buffer holds an empty text until the command writes one.
void ClearText(char *pszText, uint32_t nSize) {
    if (pszText && nSize) pszText[0] = '\0';
}

// Serves the four subscription methods, which differ only in the key and in the member that holds
// the ids. Device "7" with alarm types 1 and 2 under "addalmsub" gives
// {"key":"addalmsub","param":{"alarmtypel":[1,2],"didl":["7"]}}.
int32_t SubscriptionCommand(const char *key, const char *idsMember, const STextList &ids,
                            const SIntList &alarmTypes, uint32_t *pulRet) {
    return Guarded([&] {
        Json::Value command = Command(key);
        command["param"]["alarmtypel"] = IntArray(alarmTypes);
        command["param"][idsMember] = TextArray(ids);
        return Send(command, pulRet);
    });
}

Json::Value HandleCommand(const char *key, uint32_t handle) {
    Json::Value command = Command(key);
    // Stored as unsigned so that handles above 2147483647 stay positive; ReadHandle refuses
    // negative numbers.
    command["param"]["handle"] = Json::UInt(handle);
    return command;
}

}  // namespace

// ---- IDAConn ------------------------------------------------------------------------------

int32_t CDAConn::init() {
    return Guarded([] { return Send(Command("init")); });
}

int32_t CDAConn::uninit() {
    return Guarded([] { return Send(Command("uninit")); });
}

void CDAConn::SetNotify(IDAConnNotify *notify) { m_Notify.Set(notify); }

int32_t CDAConn::loginserver(const char *svrip, int32_t svrport, uint32_t conntype,
                             const char *username, const char *password, int32_t timeout,
                             char *pszAnswer, uint32_t nAnswerSize) {
    // Done before anything can fail, so the caller finds an empty text even when the command could
    // not be built.
    ClearText(pszAnswer, nAnswerSize);
    return Guarded([&] {
        Json::Value command = Command("loginserver");
        // Indexing creates the "param" member, and the reference writes straight into the command.
        Json::Value &param = command["param"];
        param["svrip"] = TextOf(svrip);
        param["svrport"] = svrport;
        param["conntype"] = Json::UInt(conntype);
        param["username"] = TextOf(username);
        param["password"] = TextOf(password);
        param["timeout"] = timeout;
        // Makes the call wait for the login's outcome, which is why the answer can go straight
        // into the caller's buffer.
        param["block"] = 1;
        // Addresses travel through the JSON text as unsigned 64-bit numbers, wide enough for a
        // pointer on 32-bit and 64-bit platforms.
        param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&NotifyCallback));
        // The session keeps this object's address as a plain number, so the object must outlive
        // the session.
        param["userdata"] = Json::UInt64(reinterpret_cast<uintptr_t>(this));
        // A null buffer is passed with size 0, whatever size the caller gave.
        return Send(command, nullptr, pszAnswer, pszAnswer ? nAnswerSize : 0);
    });
}

int32_t CDAConn::logoutserver() {
    return Guarded([] { return Send(Command("logoutserver")); });
}

// ---- IAlarm -------------------------------------------------------------------------------

void CAlarm::SetNotify(IAlarmNotify *notify) { m_Notify.Set(notify); }

int32_t CAlarm::startrecvalm(uint32_t *pulRet, int32_t type, const char *id, const char *pnum,
                             int32_t lantype) {
    return Guarded([&] {
        Json::Value command = Command("startrecvalm");
        // Json::Value keeps an object's members sorted by name, so the order of these assignments
        // does not affect the text sent.
        Json::Value &param = command["param"];
        param["id"] = TextOf(id);
        param["lantype"] = lantype;
        param["pnum"] = TextOf(pnum);
        param["type"] = type;
        return Send(command, pulRet);
    });
}

int32_t CAlarm::stoprecvalm(uint32_t *pulRet, int32_t type, const char *id, const char *pnum) {
    return Guarded([&] {
        Json::Value command = Command("stoprecvalm");
        Json::Value &param = command["param"];
        param["id"] = TextOf(id);
        param["pnum"] = TextOf(pnum);
        param["type"] = type;
        return Send(command, pulRet);
    });
}

int32_t CAlarm::clearalarm(const STextList &alarmIds, const SIntList &alarmTypes,
                           int32_t dealtype, const char *markinfo, uint32_t *pulRet) {
    // Dealing with alarms is what the gateway knows as "dealalarm"; the note is its "alarmdes".
    return Guarded([&] {
        Json::Value command = Command("dealalarm");
        Json::Value &param = command["param"];
        param["alarmidl"] = TextArray(alarmIds);
        // The member is "alarmtype" here, although it holds a list; the subscription commands call
        // theirs "alarmtypel".
        param["alarmtype"] = IntArray(alarmTypes);
        param["dealtype"] = dealtype;
        param["alarmdes"] = TextOf(markinfo);
        return Send(command, pulRet);
    });
}

int32_t CAlarm::queryalm(const SAlarmQuery *query, uint32_t *pulRet) {
    // Must come before the body below, which reads through the pointer without testing it.
    if (!query) return RC_BAD_COMMAND;
    return Guarded([&] {
        Json::Value command = Command("queryalm");
        Json::Value &param = command["param"];
        param["starttime"] = TextOf(query->starttime);
        param["endtime"] = TextOf(query->endtime);
        param["idlist"] = TextArray(query->idlist);
        param["grade"] = query->grade;
        param["deal"] = query->deal;
        param["atype"] = query->atype;
        param["curcount"] = query->curcount;
        param["pageindex"] = query->pageindex;
        return Send(command, pulRet);
    });
}

int32_t CAlarm::getresult(uint32_t handle, SAlarmRecordList &records) {
    return Guarded([&] {
        // Too large for a stack, so it is taken from the heap, and the unique_ptr frees it on
        // every return. The nothrow form yields null on failure, tested next.
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kAlarmResultSize]);
        // The cast gives this return the same type as the others; a lambda without a declared
        // return type needs them to agree.
        if (!buffer) return int32_t(RC_NO_MEMORY);
        // Keeps the buffer a valid, empty text if the command writes nothing into it.
        buffer[0] = '\0';
        const int32_t result =
            Send(HandleCommand("getresult", handle), nullptr, buffer.get(), kAlarmResultSize);
        // Covers "no answer yet" as well as real failures; the caller's list has not been touched
        // at this point.
        if (result != RC_OK) return result;
        const std::string text(buffer.get());
        Json::Value answer;
        if (!ParseJson(text, answer)) {
            DebugLog("parse json exception:", text);
            return result;
        }
        AlarmRecords made = AlarmRecordsOf(MemberOf(answer, "data"), ALARM_QUERIED);
        // The records are built completely before the caller's list is involved, and a failed
        // append is reported as RC_NO_MEMORY.
        return AppendAlarmRecords(made, records) ? result : int32_t(RC_NO_MEMORY);
    });
}

int32_t CAlarm::addgroupalmsub(const STextList &groupIds, const SIntList &alarmTypes,
                               uint32_t *pulRet) {
    return SubscriptionCommand("addalmsub", "gidl", groupIds, alarmTypes, pulRet);
}

int32_t CAlarm::delgroupalmsub(const STextList &groupIds, const SIntList &alarmTypes,
                               uint32_t *pulRet) {
    return SubscriptionCommand("delalmsub", "gidl", groupIds, alarmTypes, pulRet);
}

int32_t CAlarm::adddevalmsub(const STextList &deviceIds, const SIntList &alarmTypes,
                             uint32_t *pulRet) {
    return SubscriptionCommand("addalmsub", "didl", deviceIds, alarmTypes, pulRet);
}

int32_t CAlarm::deldevalmsub(const STextList &deviceIds, const SIntList &alarmTypes,
                             uint32_t *pulRet) {
    return SubscriptionCommand("delalmsub", "didl", deviceIds, alarmTypes, pulRet);
}

void CAlarm::freeresult(SAlarmRecordList &records) { FreeAlarmRecords(records); }

// ---- IHandler -----------------------------------------------------------------------------

int32_t CHandler::getresult(uint32_t handle, char *pszResult, uint32_t nResultSize) {
    // Also covers RC_NO_RESULT and a bad handle: the caller can read pszResult as text whatever
    // code comes back, provided nResultSize is not 0.
    ClearText(pszResult, nResultSize);
    return Guarded([&] {
        return Send(HandleCommand("getresult", handle), nullptr, pszResult,
                    pszResult ? nResultSize : 0);
    });
}

int32_t CHandler::closehandle(uint32_t handle) {
    return Guarded([&] { return Send(HandleCommand("closehandle", handle)); });
}

// ---- the exported accessors ---------------------------------------------------------------

extern "C" TARVO_API IDAConn *TARVO_CALL GetIDAConn(void) { return &GetDAConn(); }

extern "C" TARVO_API IAlarm *TARVO_CALL GetIAlarm(void) { return &GetAlarm(); }

extern "C" TARVO_API IHandler *TARVO_CALL GetIHandler(void) { return &GetHandler(); }
