// The application's registrations as the session sends them on its own: after a login, when
// a stream handler asks for it, and for the device-online commands. Each reads its stored
// message and queues it under the registration lock, so a command's newer one cannot come
// in between.
#include "handlers/AlmRecvMsg.h"
#include "handlers/CreateHandler.h"
#include "handlers/OffLineAlmHandler.h"
#include "handlers/RecvDevOLHandler.h"
#include "handlers/RecvGpsHandler.h"
#include "handlers/RecvPushHandler.h"
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/Serial.h"
#include "support/Text.h"

namespace {

// Sweep passes a registration of the session waits for its answer.
const uint32_t kRegistrationTimeout = 30;

std::string DevOnlineText(const char *operation, const std::string &user, bool bRegister) {
    Json::Value message(Json::objectValue);
    message["module"] = "ols";
    message["operation"] = operation;
    Json::Value &parameter = message["parameter"];
    if (bRegister) parameter["iszip"] = 1;
    parameter["userid"] = AnsiToUtf8String(user);
    return WriteCompactJson(message);
}

}  // namespace

int32_t CTarvo::SendRecvAlmMessage() {
    CAutoLock step(&m_csRegistration);
    DebugLog("ReConn send recv alarm message!");
    const std::string text = WriteCompactJson(GetRecvAlarmReg());
    uint32_t sn = GetNewSN();
    CBusyGuard registration;
    CAlmRecvMsg *pRegistration = CreateHandler<CAlmRecvMsg>(sn, registration);
    if (pRegistration) pRegistration->SetUseCB(false);
    int32_t result = SendPacket(sn, SVRTYPE_AS, 0, text.c_str(), uint32_t(text.size() + 1));
    if (result != RC_OK) {
        SetRedoMark(REDO_RECV_ALARM);
        LogBoth(LOG_INFO, "SendRecvAlmMessage failed when reconnect!" + std::to_string(result));
    } else {
        LogBoth(LOG_INFO, "SendRecvAlam:" + text);
    }
    if (pRegistration) pRegistration->SetTimeout(kRegistrationTimeout);

    const Json::Value query = GetOffAlarmQuery();
    if (query.isNull()) return RC_FAILED;
    sn = GetNewSN();
    CBusyGuard hold;
    COffLineAlmHandler *pQuery = CreateHandler<COffLineAlmHandler>(sn, hold);
    if (!pQuery) return RC_NO_MEMORY;
    pQuery->ParseCommand(MemberOf(query, "saveparam"));
    const std::string queryText = WriteCompactJson(query);
    result = SendPacket(sn, SVRTYPE_AS, 0, queryText.c_str(), uint32_t(queryText.size() + 1));
    if (result != RC_OK) DebugLog("SendQueryOffAlmMessage failed when reconnect!", result);
    return result;
}

int32_t CTarvo::SendDevOnlineReg() {
    CAutoLock step(&m_csRegistration);
    const std::string text = DevOnlineText("regols", GetUserName(), true);
    const uint32_t sn = GetNewSN();
    CBusyGuard hold;
    CRecvDevOLHandler *pHandler = CreateHandler<CRecvDevOLHandler>(sn, hold);
    if (!pHandler) return RC_NO_MEMORY;
    pHandler->SetUseCB(false);
    pHandler->SetTimeout(kRegistrationTimeout);
    return SendPacket(sn, SVRTYPE_OS, 0, text.c_str(), uint32_t(text.size() + 1));
}

int32_t CTarvo::SendDevOnlineUnreg() {
    return SendJsonPacket(SVRTYPE_OS, 0, DevOnlineText("unregols", GetUserName(), false));
}

int32_t CTarvo::SendGpsSub() {
    CAutoLock step(&m_csRegistration);
    const std::string text = WriteCompactJson(GetGpsSub());
    const uint32_t sn = GetNewSN();
    CBusyGuard hold;
    CRecvGpsHandler *pHandler = CreateHandler<CRecvGpsHandler>(sn, hold);
    if (!pHandler) {
        SetRedoMark(REDO_GPS);
        return RC_NO_MEMORY;
    }
    if (SendPacket(sn, SVRTYPE_AS, 0, text.c_str(), uint32_t(text.size() + 1)) != RC_OK) {
        SetRedoMark(REDO_GPS);
        pHandler->Close();
    }
    return RC_OK;
}

int32_t CTarvo::SendPushReg() {
    CAutoLock step(&m_csRegistration);
    const std::string text = WriteCompactJson(GetPushReg());
    const uint32_t sn = GetNewSN();
    CBusyGuard hold;
    CRecvPushHandler *pHandler = CreateHandler<CRecvPushHandler>(sn, hold);
    if (!pHandler) return RC_NO_MEMORY;
    pHandler->SetUseCB(false);
    return SendPacket(sn, SVRTYPE_AS, 0, text.c_str(), uint32_t(text.size() + 1));
}

int32_t CTarvo::StartDevOnline(TARVO_CALLBACK callback, uintptr_t userData) {
    return RunRegistrationStep(REDO_DEV_ONLINE, true, [&] {
        {
            CAutoLock guard(&m_csParam);
            m_pfnDevOnlineCB = callback;
            m_nDevOnlineUserData = userData;
            m_bDevOnline = true;
        }
        return SendDevOnlineReg();
    });
}

int32_t CTarvo::StopDevOnline() {
    return RunRegistrationStep(REDO_DEV_ONLINE, false, [&] {
        {
            CAutoLock guard(&m_csParam);
            m_bDevOnline = false;
        }
        return SendDevOnlineUnreg();
    });
}
