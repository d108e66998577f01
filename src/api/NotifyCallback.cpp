#include "api/NotifyCallback.h"

#include <cstring>
#include <string>

#include <json/json.h>

#include "api/InterfaceObjects.h"
#include "handlers/AlarmRecords.h"
#include "session/CallbackMsg.h"
#include "support/Json.h"
#include "support/Log.h"

namespace {

// The message's bytes up to its terminating zero, which the length may count.
std::string TextOf(const void *data, int32_t length) {
    if (!data || length <= 0) return std::string();
    const char *begin = static_cast<const char *>(data);
    const void *zero = memchr(begin, '\0', size_t(length));
    return std::string(begin, zero ? static_cast<const char *>(zero) : begin + length);
}

bool ParseAlarmMessage(const void *data, int32_t length, Json::Value &message) {
    std::string errors;
    if (ParseJson(TextOf(data, length), message, &errors)) return true;
    DebugLog("Alarm parse exception :", errors);
    return false;
}

// A push carries its records as an array; a single record object counts as one.
void DeliverAlarms(const Json::Value &message) {
    Json::Value single(Json::arrayValue);
    if (message.isObject()) single.append(message);
    const AlarmRecords records =
        AlarmRecordsOf(message.isObject() ? single : message, ALARM_PUSHED);
    for (const std::unique_ptr<CAlarmRecord> &record : records)
        GetAlarm().m_Notify.Deliver([&](IAlarmNotify &notify) { notify.OnAlarm(*record); });
}

void DeliverDeal(const Json::Value &notice) {
    if (!notice.isObject()) return;
    const CAlarmDealRecord record(notice);
    GetAlarm().m_Notify.Deliver([&](IAlarmNotify &notify) { notify.OnAlarmDeal(record); });
}

void Notify(CDAConn &conn, int32_t kind, const void *data, int32_t length) {
    Json::Value message;
    switch (kind) {
    case CB_DISCONNECTED:
        conn.m_Notify.Deliver([](IDAConnNotify &notify) { notify.OnDisconnected(); });
        break;
    case CB_CONNECTED:
        conn.m_Notify.Deliver([](IDAConnNotify &notify) { notify.OnConnected(); });
        break;
    case CB_LOGIN_FAILED: {
        const std::string answer = TextOf(data, length);
        conn.m_Notify.Deliver(
            [&](IDAConnNotify &notify) { notify.OnLoginFailed(answer.c_str()); });
        break;
    }
    case CB_LOGIN_OK:
        conn.m_Notify.Deliver([](IDAConnNotify &notify) { notify.OnLoginOK(); });
        break;
    case CB_ALARM:
        if (ParseAlarmMessage(data, length, message)) DeliverAlarms(message);
        break;
    case CB_ALARM_NOTICE:
        if (ParseAlarmMessage(data, length, message)) DeliverDeal(message);
        break;
    default:
        break;
    }
}

}  // namespace

void TARVO_CALL NotifyCallback(uintptr_t userData, int32_t kind, const void *data,
                               int32_t length) {
    // The user data is an integer from a command: only the one connection object is trusted.
    if (!userData || userData != reinterpret_cast<uintptr_t>(&GetDAConn())) {
        DebugLog("Invalid pUser callback!");
        return;
    }
    try {
        Notify(GetDAConn(), kind, data, length);
    } catch (...) {  // no memory for a record: the callback thread goes on with the next message
        DebugLog("Notify callback exception!");
    }
}
