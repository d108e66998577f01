#include "api/ManagementCommands.h"

#include "api/LibraryState.h"
#include "handlers/HandlerRegistry.h"
#include "platform/Platform.h"
#include "session/Tarvo.h"

namespace {

// Serialises the initialised flag with what it stands for: the start and stop of the
// library, and the start and stop of the session, which must not outlive an "uninit".
CLock &LibraryLock() {
    static CLock lock;
    return lock;
}

}  // namespace

int32_t InitCommand(const Json::Value &, uint32_t *, char *, uint32_t, int32_t *) {
    CAutoLock guard(&LibraryLock());
    if (!g_bInitialized) {
        // A socket library that does not start shows in the socket operations that follow.
        plat::SocketStartup();
        GetHandlerRegistry().StartSweep();
    }
    g_bInitialized = true;
    return RC_OK;
}

int32_t UninitCommand(const Json::Value &, uint32_t *, char *, uint32_t, int32_t *) {
    CAutoLock guard(&LibraryLock());
    if (g_bInitialized) {
        GetTarvo().Stop();
        // An application that initialises again starts from nothing, as after loading.
        GetTarvo().Reset();
        plat::SocketCleanup();
        GetHandlerRegistry().StopSweep();
        g_bInitialized = false;
    }
    return RC_OK;
}

int32_t IsConnectCommand(const Json::Value &, uint32_t *, char *, uint32_t, int32_t *) {
    switch (GetTarvo().GetState()) {
    case STATE_IDLE: return RC_NOT_CONNECTED;
    case STATE_CONNECTED: return RC_OK;
    default: return RC_CONNECTING;
    }
}

int32_t LoginServerCommand(const Json::Value &command, uint32_t *, char *pOutBuf,
                           uint32_t nOutBufSize, int32_t *) {
    SLoginWait wait;
    {
        CAutoLock guard(&LibraryLock());
        if (!g_bInitialized) return RC_NOT_INIT;
        const int32_t result = GetTarvo().StartLogin(command, wait);
        if (result != RC_OK) return result;
    }
    // Waited for without the lock: an "uninit" meanwhile stops the session, and the wait
    // ends with its time.
    if (!wait.bBlock) return RC_OK;
    return GetTarvo().WaitForLogin(wait.nUnits, pOutBuf, nOutBufSize);
}

int32_t LogoutServerCommand(const Json::Value &, uint32_t *, char *, uint32_t, int32_t *) {
    CAutoLock guard(&LibraryLock());
    if (!g_bInitialized) return RC_NOT_INIT;
    GetTarvo().Stop();
    return RC_OK;
}
