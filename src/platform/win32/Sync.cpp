// Re-entrant critical sections and condition variables.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

namespace plat {

// Builds Mutex on a critical section, which its owner may enter again, and Condition on a
// condition variable that releases that section while waiting. The caller must have entered the
// Mutex exactly once when it calls Wait.
struct Mutex::Impl {
    CRITICAL_SECTION section;
};

Mutex::Mutex() : m_pImpl(new Impl) { InitializeCriticalSection(&m_pImpl->section); }

Mutex::~Mutex() {
    DeleteCriticalSection(&m_pImpl->section);
    delete m_pImpl;
}

void Mutex::Lock() { EnterCriticalSection(&m_pImpl->section); }
void Mutex::Unlock() { LeaveCriticalSection(&m_pImpl->section); }

struct Condition::Impl {
    CONDITION_VARIABLE condition;
};

Condition::Condition() : m_pImpl(new Impl) { InitializeConditionVariable(&m_pImpl->condition); }

// Windows has no call to destroy a condition variable, so freeing the memory is enough.
Condition::~Condition() { delete m_pImpl; }

bool Condition::Wait(Mutex &mutex, int32_t timeoutMs) {
    const int32_t real = RealWaitMs(timeoutMs);
    // False means a timeout or a failure. Wake-ups can be spurious, so callers test their
    // condition again after true.
    return SleepConditionVariableCS(&m_pImpl->condition, &mutex.m_pImpl->section,
                                    real < 0 ? INFINITE : DWORD(real)) != 0;
}

void Condition::Signal() { WakeConditionVariable(&m_pImpl->condition); }
void Condition::Broadcast() { WakeAllConditionVariable(&m_pImpl->condition); }

}  // namespace plat
