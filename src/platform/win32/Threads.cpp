// Threads through the C++ run time's own thread layer (winpthreads, over _beginthreadex), so
// that its per-thread state is set up and torn down the way it expects; waits with time-outs
// on the thread's Win32 handle. Each library thread holds a reference to the DLL its code is
// in until it has ended, so FreeLibrary cannot pull the code from under it. Whoever comes
// last releases it: the closer of the handle once the thread has ended, or a thread whose
// handle was closed while it ran, on its way out.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

#include <atomic>
#include <new>
#include <pthread.h>

namespace plat {

namespace {

enum EThreadEnd { RUNNING, FINISHED, DETACHED };

struct SShared {
    ThreadProc proc;
    void *arg;
    HMODULE module;  // null in a program, which is never unloaded
    std::atomic<int> end{RUNNING};
};

}  // namespace

struct ThreadState {
    pthread_t thread;
    SShared *shared;
};

namespace {

void *ThreadEntry(void *arg) {
    SShared *shared = static_cast<SShared *>(arg);
    shared->proc(shared->arg);
    if (shared->end.exchange(FINISHED) != DETACHED) return nullptr;
    const HMODULE module = shared->module;
    delete shared;
    if (module) FreeLibraryAndExitThread(module, 0);
    return nullptr;
}

// A reference to the DLL this code is in; none when it is linked into the program itself.
HMODULE ReferenceThisModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ThreadEntry), &module))
        return nullptr;
    if (module != GetModuleHandleW(nullptr)) return module;
    FreeLibrary(module);
    return nullptr;
}

void Release(SShared *shared) {
    if (shared->module) FreeLibrary(shared->module);
    delete shared;
}

}  // namespace

ThreadHandle ThreadStart(ThreadProc proc, void *arg) {
    if (!proc) return nullptr;
    ThreadState *state = new (std::nothrow) ThreadState{};
    SShared *shared = new (std::nothrow) SShared{proc, arg, ReferenceThisModule()};
    if (state && shared) {
        state->shared = shared;
        if (pthread_create(&state->thread, nullptr, &ThreadEntry, shared) == 0) return state;
    }
    if (shared) Release(shared);
    delete state;
    return nullptr;
}

bool ThreadWait(ThreadHandle state, int32_t timeoutMs) {
    if (!state) return false;
    // A thread that unloads the library runs its static destructors: it must not wait on itself.
    if (ThreadIsCurrent(state)) return false;
    const int32_t real = RealWaitMs(timeoutMs);
    return WaitForSingleObject(static_cast<HANDLE>(pthread_gethandle(state->thread)),
                               real < 0 ? INFINITE : DWORD(real)) == WAIT_OBJECT_0;
}

bool ThreadClose(ThreadHandle state) {
    if (!state) return false;
    if (state->shared->end.exchange(DETACHED) == FINISHED) {
        // Past its procedure: it only leaves the module's code now.
        pthread_join(state->thread, nullptr);
        Release(state->shared);
    } else {
        pthread_detach(state->thread);
    }
    delete state;
    return true;
}

bool ThreadIsCurrent(ThreadHandle state) {
    return state && pthread_equal(state->thread, pthread_self());
}

uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

void ThreadYield() { SwitchToThread(); }

}  // namespace plat
