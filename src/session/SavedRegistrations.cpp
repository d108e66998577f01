// The registrations saved to be sent again, their flags and marks, each under m_csSaved.
#include "session/Tarvo.h"

// Keeps the last registration messages with their active flags and redo marks, so that they can be
// sent again later. Setters replace a whole value and getters return a copy made under the lock,
// so callers work on their copy without holding it.
void CTarvo::SetRecvAlarmReg(const Json::Value &message) {
    CAutoLock guard(&m_csSaved);
    m_jRecvAlarmReg = message;
}

Json::Value CTarvo::GetRecvAlarmReg() {
    CAutoLock guard(&m_csSaved);
    return m_jRecvAlarmReg;
}

void CTarvo::SetOffAlarmQuery(const Json::Value &message) {
    CAutoLock guard(&m_csSaved);
    m_jOffAlarmQuery = message;
}

Json::Value CTarvo::GetOffAlarmQuery() {
    CAutoLock guard(&m_csSaved);
    return m_jOffAlarmQuery;
}

void CTarvo::SetGpsSub(const Json::Value &message) {
    CAutoLock guard(&m_csSaved);
    m_jGpsSub = message;
}

Json::Value CTarvo::GetGpsSub() {
    CAutoLock guard(&m_csSaved);
    return m_jGpsSub;
}

// Changes the flag only; the stored message stays. A command changing both does so inside
// RunRegistrationStep, which keeps a replay from coming between.
void CTarvo::SetGpsSubActive(bool bActive) {
    CAutoLock guard(&m_csSaved);
    m_bGpsSub = bActive;
}

bool CTarvo::IsGpsSubActive() {
    CAutoLock guard(&m_csSaved);
    return m_bGpsSub;
}

void CTarvo::SetPushReg(const Json::Value &message) {
    CAutoLock guard(&m_csSaved);
    m_jPushReg = message;
}

Json::Value CTarvo::GetPushReg() {
    CAutoLock guard(&m_csSaved);
    return m_jPushReg;
}

void CTarvo::SetPushActive(bool bActive) {
    CAutoLock guard(&m_csSaved);
    m_bPush = bActive;
}

bool CTarvo::IsPushActive() {
    CAutoLock guard(&m_csSaved);
    return m_bPush;
}

bool CTarvo::IsDevOnline() {
    CAutoLock guard(&m_csSaved);
    return m_bDevOnline;
}

void CTarvo::GetDevOnlineCallback(TARVO_CALLBACK &callback, uintptr_t &userData) {
    {
        // Callback and user data are read under one lock, so they belong together. The block ends
        // before GetDefaultCallback takes m_csParam, as neither lock may be held while taking the
        // other.
        CAutoLock guard(&m_csSaved);
        callback = m_pfnDevOnlineCB;
        userData = m_nDevOnlineUserData;
    }
    if (!callback) GetDefaultCallback(callback, userData);
}

// Returns a reference and takes no lock: the caller must hold m_csSaved for as long as it uses it.
bool &CTarvo::RedoMark(ERedoMark mark) {
    switch (mark) {
    case REDO_DEV_ONLINE: return m_bRedoDevOnline;
    case REDO_GPS: return m_bRedoGps;
    case REDO_PUSH: return m_bRedoPush;
    case REDO_RECV_ALARM: break;
    }
    return m_bRedoRecvAlarm;
}

bool CTarvo::ReadRedoMark(ERedoMark mark) {
    CAutoLock guard(&m_csSaved);
    return RedoMark(mark);
}

void CTarvo::WriteRedoMark(ERedoMark mark, bool bValue) {
    CAutoLock guard(&m_csSaved);
    RedoMark(mark) = bValue;
}
