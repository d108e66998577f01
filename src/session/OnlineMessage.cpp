// Device-online notices of the online server, for as long as they are registered.
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"

namespace {

const int32_t kPlainFormat = 1;
const int32_t kOnline = 1;

// A notice without statuses lists devices that are all online.
void FillMissingStatus(Json::Value &data) {
    if (!data.isObject() || !MemberOf(data, "status").isNull()) return;
    Json::Value status(Json::arrayValue);
    const Json::Value &devices = MemberOf(data, "terid");
    if (devices.isArray())
        for (Json::ArrayIndex i = 0; i < devices.size(); ++i) status.append(kOnline);
    data["status"] = status;
}

}  // namespace

void CTarvo::OnOnlineMessage(const Json::Value &message, uint16_t) {
    std::string operation;
    ReadText(message, "operation", operation);
    if (operation != "updateols" && operation != "regols") return;
    const Json::Value &response = MemberOf(message, "response");
    int32_t error = 0;
    ReadInt(response, "errorcode", error);
    if (error != 0) {
        DebugLog("GetDevOnline failed! server error code=", error);
        return;
    }
    if (!m_Registrations.IsDevOnline()) return;
    int32_t format = 0;
    ReadInt(response, "z", format);
    if (format != kPlainFormat) {
        DebugLog("device online message,No support format ziptype:", format);
        return;
    }
    Json::Value data = MemberOf(response, "data");
    FillMissingStatus(data);
    TARVO_CALLBACK callback;
    uintptr_t userData;
    // The device-online callback, or the default one when none is set.
    if (!m_Registrations.GetDevOnlineCallback(callback, userData))
        GetDefaultCallback(callback, userData);
    PostJsonCallback(callback, userData, CB_DEV_ONLINE, data);
}
