// Threads with a join that can time out, on pthreads.
#include "platform/Platform.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace plat {

struct ThreadState {
    pthread_t tid{};
    ThreadProc proc = nullptr;
    void *arg = nullptr;
    Mutex lock;
    Condition ended;
    bool done = false;
    int refs = 2;  // the handle and the running thread
};

namespace {

// Drops one reference under the state's lock; true when it was the last one.
bool DropRef(ThreadState *state) {
    state->lock.Lock();
    bool last = --state->refs == 0;
    state->lock.Unlock();
    return last;
}

void *ThreadMain(void *arg) {
    ThreadState *state = static_cast<ThreadState *>(arg);
    state->proc(state->arg);
    state->lock.Lock();
    state->done = true;
    state->ended.Broadcast();
    bool last = --state->refs == 0;
    state->lock.Unlock();
    if (last) delete state;  // the handle was closed while we ran: the thread was detached
    return nullptr;
}

}  // namespace

ThreadHandle ThreadStart(ThreadProc proc, void *arg) {
    if (!proc) return nullptr;
    ThreadState *state = new (std::nothrow) ThreadState;
    if (!state) return nullptr;
    state->proc = proc;
    state->arg = arg;
    if (pthread_create(&state->tid, nullptr, ThreadMain, state) != 0) {
        delete state;
        return nullptr;
    }
    return state;
}

bool ThreadWait(ThreadHandle state, int32_t timeoutMs) {
    if (!state) return false;
    state->lock.Lock();
    if (timeoutMs < 0) {
        while (!state->done) state->ended.Wait(state->lock, -1);
    } else {
        uint32_t start = TickMs();
        while (!state->done) {
            uint32_t spent = TickMs() - start;
            if (spent >= uint32_t(timeoutMs)) break;
            state->ended.Wait(state->lock, int32_t(uint32_t(timeoutMs) - spent));
        }
    }
    bool done = state->done;
    state->lock.Unlock();
    return done;
}

bool ThreadClose(ThreadHandle state) {
    if (!state) return false;
    state->lock.Lock();
    bool done = state->done;
    state->lock.Unlock();
    if (done) {
        pthread_join(state->tid, nullptr);
    } else {
        pthread_detach(state->tid);
    }
    if (DropRef(state)) delete state;
    return true;
}

bool ThreadIsCurrent(ThreadHandle state) {
    return state && pthread_equal(state->tid, pthread_self());
}

uint64_t CurrentThreadId() {
    // pthread_t is an integer or a pointer, depending on the system; its bytes name the thread.
    const pthread_t self = pthread_self();
    uint64_t id = 0;
    memcpy(&id, &self, sizeof self < sizeof id ? sizeof self : sizeof id);
    return id;
}

void ThreadYield() { sched_yield(); }

}  // namespace plat
