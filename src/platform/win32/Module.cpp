// The library's module: it notices the process's exit.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<bool> g_bProcessEnding{false};

}  // namespace

bool ProcessEnding() { return g_bProcessEnding.load(std::memory_order_acquire); }

}  // namespace plat

// Process detach with a non-null reserved argument is the process's exit: by then the system
// has ended every other thread, wherever it was. A plain FreeLibrary passes null.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved)
        plat::g_bProcessEnding.store(true, std::memory_order_release);
    return TRUE;
}
