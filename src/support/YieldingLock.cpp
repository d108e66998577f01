#include "support/YieldingLock.h"

#include "platform/Platform.h"
#include "support/Thread.h"

namespace {

// How many times a thread that finds the lock held yields, looking for it to be left, before
// it waits on the lock: the holds are short, and a wait that sleeps costs the holder a
// scheduler wake-up when it leaves.
const int kLooksBeforeWait = 20;

}  // namespace

void CYieldingLock::Enter() {
    ++m_nArrived;
    YieldWhile(kLooksBeforeWait, [this] { return m_nLeft.load() != m_nEntered.load(); });
    m_lock.Enter();
    ++m_nEntered;
}

void CYieldingLock::Leave() {
    ++m_nLeft;
    m_lock.Leave();
}

void CYieldingLock::LeaveToWaiters() {
    const uint64_t arrived = m_nArrived.load();
    ++m_nLeft;
    m_lock.Leave();
    // Counts, not names: a later arrival that slips in first stands for an earlier one.
    while (m_nEntered.load() < arrived) plat::ThreadYield();
}
