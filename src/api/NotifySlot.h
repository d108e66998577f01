// Where the interface objects keep one notify object of the application, and how it is called.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/Platform.h"
#include "support/Lock.h"
#include "support/Log.h"

// Calls are made one at a time, without the slot's lock, so a replacement never waits behind
// calls that begin after it: Set returns once the call in progress (if any) has ended, and
// every call that begins after Set reaches the new object. A call keeps the object it began
// with until it ends, so an object is never called once its replacement has returned.
template <class Notify>
class CNotifySlot {
public:
    // From inside a call (a notify method replacing the object) it returns at once: the
    // running call may finish with the object it has.
    void Set(Notify *pNotify) {
        CAutoLock guard(&m_csNotify);
        m_pNotify = pNotify;
        if (!m_nCallDepth || m_nCallThread == plat::CurrentThreadId()) return;
        const uint64_t ended = m_nCallsEnded;
        while (m_nCallsEnded == ended) m_condCall.Wait(m_csNotify, -1);
    }

    // Runs call(object) when an object is set. What the application's code throws stays here.
    template <class Call>
    void Deliver(Call call) {
        const uint64_t self = plat::CurrentThreadId();
        Notify *pNotify;
        {
            CAutoLock guard(&m_csNotify);
            // One call at a time; a call made from inside one goes straight on.
            while (m_nCallDepth && m_nCallThread != self) m_condCall.Wait(m_csNotify, -1);
            if (!m_pNotify) return;
            pNotify = m_pNotify;
            m_nCallThread = self;
            ++m_nCallDepth;
        }
        CheckNoLockHeld("calling a notify object");
        try {
            call(*pNotify);
        } catch (const std::exception &error) {
            DebugLog("Notify object exception:", error.what());
        } catch (...) {
            DebugLog("Notify object exception!");
        }
        CAutoLock guard(&m_csNotify);
        if (--m_nCallDepth) return;
        m_nCallThread = 0;
        ++m_nCallsEnded;
        m_condCall.Broadcast();
    }

private:
    CLock m_csNotify{ELockRank::NotifySlot};
    // Signalled whenever a call ends.
    CCondition m_condCall;
    Notify *m_pNotify = nullptr;
    // The thread in a call and how deep (a call made from inside one counts once more), and
    // how many calls have ended.
    uint64_t m_nCallThread = 0;
    uint32_t m_nCallDepth = 0;
    uint64_t m_nCallsEnded = 0;
};
