// A lock under which a long job is done in slices: between two slices the job lets in the
// threads that were waiting for it, so that none of them waits longer than about one slice.
// A plain mutex would not: the thread that just left gets it straight back, before a waiter
// has even woken.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/Lock.h"

class CYieldingLock {
public:
    // Re-entrant, like CLock, and ranked as CLock is.
    explicit CYieldingLock(ELockRank rank) : m_lock(rank) {}
    void Enter();
    void Leave();
    // Held once: leaves, and returns once the threads waiting at that moment have entered.
    void LeaveToWaiters();

    // Holds the lock for its scope.
    class CGuard {
    public:
        explicit CGuard(CYieldingLock &lock) : m_lock(lock) { m_lock.Enter(); }
        ~CGuard() { m_lock.Leave(); }
        CGuard(const CGuard &) = delete;
        CGuard &operator=(const CGuard &) = delete;

    private:
        CYieldingLock &m_lock;
    };

private:
    CLock m_lock;
    // Both only count up; the difference is the threads waiting to enter.
    std::atomic<uint64_t> m_nArrived{0};
    std::atomic<uint64_t> m_nEntered{0};
    // Entries that have been left; equal to m_nEntered while nobody holds the lock.
    std::atomic<uint64_t> m_nLeft{0};
};
