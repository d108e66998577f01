// The application's registrations as the session keeps them, to send them again after a
// login or when a stream handler asks: the stored messages, which of them are active, the
// marks asking for one to be sent again, and which a command queued after the last login
// message (the gateway has those already).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <json/json.h>

#include "session/Session.h"
#include "support/Lock.h"
#include "tarvo/TarvoLib.h"

// Its two locks are ranked in support/LockRanks.h: the step lock before the handler
// registry's and the send buffer's, m_csSaved after them (a handler's time-out asks for a mark
// under the registry's lock).
class CRegistrations {
public:
    CRegistrations();
    // No stored message, flag, mark or device-online callback.
    void Reset();

    // Held while a registration is changed and its frame queued, while a login message is
    // queued, and while the registrations are replayed or sent again, so the gateway gets the
    // newest registration last.
    CLock &StepLock() { return m_csRegistration; }
    // Runs `step` under the step lock; with `bRegister` and RC_OK, the registration counts as
    // queued since the login. The step's result.
    int32_t RunStep(ERedoMark registration, bool bRegister, const std::function<int32_t()> &step);
    // A login message is queued: nothing counts as queued since it. The caller holds the step lock.
    void ForgetQueued();
    // Active, and not queued by a command since the login message: the replay sends it. The
    // caller holds the step lock.
    bool NeedsReplay(ERedoMark registration);

    void SetRecvAlarm(bool bOn) { m_bRecvAlarm = bOn; }
    bool IsRecvAlarm() const { return m_bRecvAlarm.load(); }
    void SetRecvAlarmReg(const Json::Value &message);
    Json::Value GetRecvAlarmReg();
    void SetOffAlarmQuery(const Json::Value &message);
    Json::Value GetOffAlarmQuery();
    void SetGpsSub(const Json::Value &message);
    Json::Value GetGpsSub();
    void SetGpsSubActive(bool bActive);
    bool IsGpsSubActive();
    void SetPushReg(const Json::Value &message);
    Json::Value GetPushReg();
    void SetPushActive(bool bActive);
    bool IsPushActive();
    // On: notices to `callback` (null: the default one); off keeps the callback.
    void SetDevOnline(bool bOn, TARVO_CALLBACK callback, uintptr_t userData);
    bool IsDevOnline();
    // False when no device-online callback is set.
    bool GetDevOnlineCallback(TARVO_CALLBACK &callback, uintptr_t &userData);

    void SetRedoMark(ERedoMark mark);
    bool ReadRedoMark(ERedoMark mark);
    // Reads the mark and clears it, in one step.
    bool TakeRedoMark(ERedoMark mark);

private:
    // A member under m_csSaved, read or written alone.
    template <class T>
    T Locked(const T &member) {
        CAutoLock guard(&m_csSaved);
        return member;
    }
    template <class T>
    void Store(T &member, const T &value) {
        CAutoLock guard(&m_csSaved);
        member = value;
    }
    // The member behind a mark; the caller holds m_csSaved.
    bool &RedoMark(ERedoMark mark);

    std::atomic<bool> m_bRecvAlarm;
    // Under m_csSaved.
    Json::Value m_jRecvAlarmReg;
    Json::Value m_jOffAlarmQuery;
    Json::Value m_jGpsSub;
    Json::Value m_jPushReg;
    bool m_bDevOnline;
    bool m_bGpsSub;
    bool m_bPush;
    bool m_bRedoRecvAlarm;
    bool m_bRedoDevOnline;
    bool m_bRedoGps;
    bool m_bRedoPush;
    TARVO_CALLBACK m_pfnDevOnlineCB;
    uintptr_t m_nDevOnlineUserData;
    CLock m_csSaved{ELockRank::SavedRegistrations};
    // Per registration (by its mark): queued by a command after the last login message;
    // under m_csRegistration.
    bool m_bQueuedSinceLogin[REDO_PUSH + 1];
    CLock m_csRegistration{ELockRank::RegistrationStep};
};
