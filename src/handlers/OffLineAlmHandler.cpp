#include "handlers/OffLineAlmHandler.h"

#include "handlers/BusyGuard.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/Log.h"

namespace {

// Used for the log text of a rejected answer; the application gets the compact form.
std::string StyledJson(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

}  // namespace

void COffLineAlmHandler::OnTimeout() {
    CIfHandler::OnTimeout();
    Session().SetAlarmHold(false);
}

void COffLineAlmHandler::Deliver(const Json::Value &payload) {
    CBusyGuard self(this);
    if (!m_bUseCB) {
        DebugLog("CallBack m_bUseCB = false,OfflineAlarm query call!");
    } else {
        DeliverRecords(payload);
    }
    Session().SetAlarmHold(false);
}

void COffLineAlmHandler::DeliverRecords(const Json::Value &payload) {
    uint32_t code = 0;
    ReadUInt(payload, "errorcode", code);
    if (code != 0) {
        DebugLog("Query offline alarm error!", code);
        return;
    }
    // No "d" stands for no records; it is passed on as null all the same.
    Json::Value records;
    if (payload.isObject()) records = payload.get("d", Json::Value());
    const bool bObject = payload.isObject() || payload.isNull();
    if (!bObject || !(records.isArray() || records.isNull())) {
        DebugLog("Offline alarm callback invalid json result", StyledJson(payload));
        return;
    }
    uintptr_t callback, userData;
    ChooseCallback(callback, userData);
    if (!callback) {
        DebugLog("OffLineAlmHandler no call back function!");
        return;
    }
    for (Json::Value &record : records)
        if (record.isObject()) record["hisalm"] = true;
    const std::string text = WriteCompactJson(records);
    DebugLog("CallBack OfflineAlarm query call!");
    Session().PostCallback(reinterpret_cast<TARVO_CALLBACK>(callback),
                                                userData, CB_ALARM, text.c_str(),
                                                int32_t(text.size() + 1));
}
