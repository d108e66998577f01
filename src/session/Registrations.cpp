/*
 * Remembers what the application registered and decides what has to be sent again. A command
 * changes its registration and queues the frame inside RunStep, a login message clears the queued
 * flags through ForgetQueued, and the replay then asks NeedsReplay about each registration. Redo
 * marks are a second, independent route: they are set when a single registration should be
 * repeated, and taken one by one later. Stored messages and marks are held under m_csSaved just
 * long enough to copy or change them, whereas m_csRegistration stays held across a whole step.
 */
#include "session/Registrations.h"

#include "tarvo/TarvoLib.h"

// The plain flags and the callback pointer have no initialisers of their own, so Reset gives them
// their first values.
CRegistrations::CRegistrations() { Reset(); }

void CRegistrations::Reset() {
    {
        // Released before m_csSaved is taken, so the two locks are not nested here.
        CAutoLock step(&m_csRegistration);
        ForgetQueued();
    }
    CAutoLock guard(&m_csSaved);
    m_bRecvAlarm = false;
    m_jRecvAlarmReg = Json::Value();
    m_jOffAlarmQuery = Json::Value();
    m_jGpsSub = Json::Value();
    m_jPushReg = Json::Value();
    m_bDevOnline = m_bGpsSub = m_bPush = false;
    m_bRedoRecvAlarm = m_bRedoDevOnline = m_bRedoGps = m_bRedoPush = false;
    m_pfnDevOnlineCB = nullptr;
    m_nDevOnlineUserData = 0;
}

int32_t CRegistrations::RunStep(ERedoMark registration, bool bRegister,
                                const std::function<int32_t()> &step) {
    CAutoLock guard(&m_csRegistration);
    // Runs with the lock held, and steps such as StartDevOnline's lock it again through their
    // sender, so the lock must be re-entrant.
    const int32_t result = step();
    // A failed registration and an unregistration both clear the flag. Whether a replay then sends
    // anything depends on the active flag alone.
    m_bQueuedSinceLogin[registration] = bRegister && result == RC_OK;
    return result;
}

void CRegistrations::ForgetQueued() {
    for (bool &bQueued : m_bQueuedSinceLogin) bQueued = false;
}

bool CRegistrations::NeedsReplay(ERedoMark registration) {
    // If a push registration was queued after the login message and a GPS one before it, the
    // replay skips push and sends GPS, provided it is active.
    if (m_bQueuedSinceLogin[registration]) return false;
    switch (registration) {
    case REDO_RECV_ALARM: return IsRecvAlarm();
    case REDO_DEV_ONLINE: return IsDevOnline();
    case REDO_GPS: return IsGpsSubActive();
    case REDO_PUSH: return IsPushActive();
    }
    return false;
}

void CRegistrations::SetRecvAlarmReg(const Json::Value &message) {
    Store(m_jRecvAlarmReg, message);
}

// Returns a copy made under the lock, so the caller can serialise it while another thread stores a
// newer message.
Json::Value CRegistrations::GetRecvAlarmReg() { return Locked(m_jRecvAlarmReg); }

void CRegistrations::SetOffAlarmQuery(const Json::Value &message) {
    Store(m_jOffAlarmQuery, message);
}

Json::Value CRegistrations::GetOffAlarmQuery() { return Locked(m_jOffAlarmQuery); }

void CRegistrations::SetGpsSub(const Json::Value &message) { Store(m_jGpsSub, message); }

Json::Value CRegistrations::GetGpsSub() { return Locked(m_jGpsSub); }

void CRegistrations::SetGpsSubActive(bool bActive) { Store(m_bGpsSub, bActive); }

bool CRegistrations::IsGpsSubActive() { return Locked(m_bGpsSub); }

void CRegistrations::SetPushReg(const Json::Value &message) { Store(m_jPushReg, message); }

Json::Value CRegistrations::GetPushReg() { return Locked(m_jPushReg); }

void CRegistrations::SetPushActive(bool bActive) { Store(m_bPush, bActive); }

bool CRegistrations::IsPushActive() { return Locked(m_bPush); }

bool CRegistrations::IsDevOnline() { return Locked(m_bDevOnline); }

void CRegistrations::SetDevOnline(bool bOn, TARVO_CALLBACK callback, uintptr_t userData) {
    CAutoLock guard(&m_csSaved);
    m_bDevOnline = bOn;
    if (!bOn) return;
    m_pfnDevOnlineCB = callback;
    m_nDevOnlineUserData = userData;
}

bool CRegistrations::GetDevOnlineCallback(TARVO_CALLBACK &callback, uintptr_t &userData) {
    // Both values are read in one hold, so the user data belongs to the callback it was set with.
    CAutoLock guard(&m_csSaved);
    callback = m_pfnDevOnlineCB;
    userData = m_nDevOnlineUserData;
    return callback != nullptr;
}

// The reference leads straight to the member, so it may be used only while m_csSaved is held.
// REDO_RECV_ALARM leaves the switch and shares the final return, which gives every path a value.
bool &CRegistrations::RedoMark(ERedoMark mark) {
    switch (mark) {
    case REDO_DEV_ONLINE: return m_bRedoDevOnline;
    case REDO_GPS: return m_bRedoGps;
    case REDO_PUSH: return m_bRedoPush;
    case REDO_RECV_ALARM: break;
    }
    return m_bRedoRecvAlarm;
}

bool CRegistrations::ReadRedoMark(ERedoMark mark) {
    CAutoLock guard(&m_csSaved);
    return RedoMark(mark);
}

void CRegistrations::SetRedoMark(ERedoMark mark) {
    CAutoLock guard(&m_csSaved);
    RedoMark(mark) = true;
}

bool CRegistrations::TakeRedoMark(ERedoMark mark) {
    CAutoLock guard(&m_csSaved);
    // Reading and clearing in one hold means a mark set by another thread is either returned now
    // or left for the next call, not wiped unseen.
    const bool bSet = RedoMark(mark);
    RedoMark(mark) = false;
    return bSet;
}
