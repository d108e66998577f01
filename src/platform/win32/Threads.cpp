// Threads on _beginthreadex. Each library thread holds a reference to the module its code is
// in until it has ended, so unloading the library cannot pull the code from under it.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

#include <new>
#include <process.h>

namespace plat {

struct ThreadState {
    HANDLE handle;
    unsigned id;
};

namespace {

struct SStart {
    ThreadProc proc;
    void *arg;
    HMODULE module;
};

unsigned __stdcall ThreadEntry(void *arg) {
    SStart start = *static_cast<SStart *>(arg);
    delete static_cast<SStart *>(arg);
    const unsigned result = start.proc(start.arg);
    if (start.module) FreeLibraryAndExitThread(start.module, result);
    return result;
}

HMODULE ThisModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ThreadEntry), &module))
        return nullptr;
    return module;
}

}  // namespace

ThreadHandle ThreadStart(ThreadProc proc, void *arg) {
    if (!proc) return nullptr;
    ThreadState *state = new (std::nothrow) ThreadState{nullptr, 0};
    SStart *start = new (std::nothrow) SStart{proc, arg, ThisModule()};
    if (state && start) {
        state->handle = reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, 0, &ThreadEntry, start, 0, &state->id));
        if (state->handle) return state;
    }
    if (start && start->module) FreeLibrary(start->module);
    delete start;
    delete state;
    return nullptr;
}

bool ThreadWait(ThreadHandle state, int32_t timeoutMs) {
    if (!state) return false;
    // A thread that unloads the library runs its static destructors: it must not wait on itself.
    if (ThreadIsCurrent(state)) return false;
    const int32_t real = RealWaitMs(timeoutMs);
    return WaitForSingleObject(state->handle, real < 0 ? INFINITE : DWORD(real)) == WAIT_OBJECT_0;
}

bool ThreadClose(ThreadHandle state) {
    if (!state) return false;
    const bool closed = CloseHandle(state->handle) != 0;
    delete state;
    return closed;
}

bool ThreadIsCurrent(ThreadHandle state) { return state && state->id == GetCurrentThreadId(); }

}  // namespace plat
