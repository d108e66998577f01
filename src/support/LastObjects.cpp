/*
 * Kept objects form a lock-free stack linked through their own m_pNext. A push retries until its
 * compare-and-swap succeeds, and the release detaches the whole chain in one exchange before
 * deleting anything.
 */
#include "support/LastObjects.h"

#include <atomic>

namespace {

// Constant-initialised: usable before and after every other static object.
std::atomic<CLastObject *> g_pLastObjects{nullptr};

}  // namespace

void KeepLastObject(CLastObject *object) {
    CLastObject *head = g_pLastObjects.load(std::memory_order_relaxed);
    do {
        // Set again on each retry, because a failed exchange loads the current top into head.
        object->m_pNext = head;
    } while (!g_pLastObjects.compare_exchange_weak(head, object, std::memory_order_release,
                                                   std::memory_order_relaxed));
}

void ReleaseLastObjects() {
    CLastObject *object = g_pLastObjects.exchange(nullptr, std::memory_order_acquire);
    while (object) {
        CLastObject *next = object->m_pNext;
        delete object;
        object = next;
    }
}
