// Messages of the alarm server: pushed records, alarm notifications and the answers that ask
// for a registration again.
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"

namespace {

// The only content format of pushed records that is understood.
const int32_t kPlainFormat = 1;

}  // namespace

// Dispatches on the operation text; one that matches no branch is dropped without a log line.
void CTarvo::OnAlarmMessage(const Json::Value &message, uint16_t) {
    std::string operation;
    ReadText(message, "operation", operation);
    int32_t error = 0;
    ReadInt(MemberOf(message, "response"), "errorcode", error);

    if (operation == "pubevent" || operation == "pa") {
        TARVO_CALLBACK callback;
        uintptr_t userData;
        GetDefaultCallback(callback, userData);
        if (!callback) return;
        const Json::Value &parameter = MemberOf(message, "parameter");
        const Json::Value &records = MemberOf(parameter, "d");
        int32_t format = 0;
        ReadInt(parameter, "z", format);
        // The format starts at 0, so a push whose "z" is not read is dropped here too, before its
        // records are looked at.
        if (format != kPlainFormat) {
            DebugLog("Recv alarm message ,zip format no support ", format);
            return;
        }
        if (!records.isArray() || records.empty()) return;
        // The first record decides the kind for the whole batch: a "y" of 0, or none read, gives
        // CB_ALARM_CLASS0, while 3 gives CB_ALARM. The empty check above keeps the index valid.
        int32_t recordClass = 0;
        ReadInt(records[0], "y", recordClass);
        PostTextCallback(callback, userData, recordClass == 0 ? CB_ALARM_CLASS0 : CB_ALARM,
                         m_InboundCodec.WriteCompact(records));
    } else if (operation == "notilyalarm") {
        PostJsonNotice(CB_ALARM_NOTICE, MemberOf(message, "response"));
    } else if (operation == "subgps") {
        // Only a refusal sets the mark; an errorcode of 0 leaves any earlier mark as it is.
        if (error != 0) SetRedoMark(REDO_GPS);
    } else if (operation == "regalarm") {
        if (error != 0) SetRedoMark(REDO_RECV_ALARM);
        LogBoth(LOG_INFO, "Recv :" + WriteCompactJson(message));
    }
}
