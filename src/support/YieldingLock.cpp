#include "support/YieldingLock.h"

#include "platform/Platform.h"

void CYieldingLock::Enter() {
    ++m_nArrived;
    m_lock.Enter();
    ++m_nEntered;
}

void CYieldingLock::Leave() { m_lock.Leave(); }

void CYieldingLock::LeaveToWaiters() {
    const uint64_t arrived = m_nArrived.load();
    m_lock.Leave();
    // Counts, not names: a later arrival that slips in first stands for an earlier one.
    while (m_nEntered.load() < arrived) plat::ThreadYield();
}
