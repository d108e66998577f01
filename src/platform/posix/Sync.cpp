// Re-entrant mutex and a condition variable on the monotonic clock.
#include "platform/Platform.h"
#include "platform/Backend.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

namespace plat {

// Builds the re-entrant Mutex and the Condition on pthreads, each holding its native object behind
// an Impl pointer. Condition::Wait turns a scaled relative timeout into an absolute monotonic
// deadline and gives up the caller's Mutex while it sleeps, so the caller must hold that Mutex,
// and hold it just once.
struct Mutex::Impl {
    pthread_mutex_t mutex;
};

Mutex::Mutex() : m_pImpl(new Impl) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_pImpl->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() {
    pthread_mutex_destroy(&m_pImpl->mutex);
    delete m_pImpl;
}

void Mutex::Lock() { pthread_mutex_lock(&m_pImpl->mutex); }
void Mutex::Unlock() { pthread_mutex_unlock(&m_pImpl->mutex); }

struct Condition::Impl {
    pthread_cond_t cond;
};

Condition::Condition() : m_pImpl(new Impl) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must be the same clock that Wait reads for its deadline; it also keeps changes to the wall
    // clock from stretching or cutting waits.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_pImpl->cond, &attr);
    pthread_condattr_destroy(&attr);
}

Condition::~Condition() {
    pthread_cond_destroy(&m_pImpl->cond);
    delete m_pImpl;
}

bool Condition::Wait(Mutex &mutex, int32_t timeoutMs) {
    int32_t real = RealWaitMs(timeoutMs);
    // Negative means no time limit.
    if (real < 0) return pthread_cond_wait(&m_pImpl->cond, &mutex.m_pImpl->mutex) == 0;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += real / 1000;
    deadline.tv_nsec += long(real % 1000) * 1000000L;
    // tv_nsec has to stay below one second or the wait is refused. For 1500 ms from 9.7 s the sums
    // are 10 s and 1200000000 ns, carried over to 11 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // False covers a timeout or an error. True may be a spurious wake-up, so callers test their
    // condition again in a loop.
    return pthread_cond_timedwait(&m_pImpl->cond, &mutex.m_pImpl->mutex, &deadline) == 0;
}

void Condition::Signal() { pthread_cond_signal(&m_pImpl->cond); }
void Condition::Broadcast() { pthread_cond_broadcast(&m_pImpl->cond); }

}  // namespace plat
