// Critical-section owner, scoped guard and a condition to wait on while holding one.
#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "support/LockRanks.h"

// Owns one re-entrant critical section of a rank (LockRanks.h).
class CLock {
public:
    explicit CLock(ELockRank rank);
    ~CLock();
    CLock(const CLock &) = delete;
    CLock &operator=(const CLock &) = delete;

    void Enter();
    void Leave();
    plat::Mutex *Get() { return m_pSection; }
    ELockRank Rank() const { return m_rank; }

private:
    plat::Mutex *m_pSection;
    const ELockRank m_rank;
};

// Where application code is called: the thread holds no lock of the library. Checked with the
// ranks.
#ifdef TARVO_LOCK_RANKS
void CheckNoLockHeld(const char *where);
#else
inline void CheckNoLockHeld(const char *) {}
#endif

// Enters a critical section for the scope; a null lock does nothing.
class CAutoLock {
public:
    explicit CAutoLock(CLock *pLock) : m_pLock(pLock) {
        if (m_pLock) m_pLock->Enter();
    }
    ~CAutoLock() {
        if (m_pLock) m_pLock->Leave();
    }
    CAutoLock(const CAutoLock &) = delete;
    CAutoLock &operator=(const CAutoLock &) = delete;

private:
    CLock *m_pLock;
};

// Condition paired with a CLock that the waiter holds exactly once.
class CCondition {
public:
    // Waits until signalled or timeoutMs passed (negative: no limit). Callers re-check.
    bool Wait(CLock &lock, int32_t timeoutMs) { return m_cond.Wait(*lock.Get(), timeoutMs); }
    void Signal() { m_cond.Signal(); }
    void Broadcast() { m_cond.Broadcast(); }

private:
    plat::Condition m_cond;
};
