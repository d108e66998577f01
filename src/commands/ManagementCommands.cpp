#include "commands/ManagementCommands.h"

#include <string>

#include "commands/CommandContext.h"
#include "platform/Platform.h"
#include "platform/Tls.h"
#include "support/LibraryState.h"
#include "support/Log.h"

namespace {

// Serialises the initialised flag with what it stands for: the start and stop of the
// library, and the start and stop of the session, which must not outlive an "uninit".
CLock &LibraryLock() {
    static CLock lock(ELockRank::Library);
    return lock;
}

// A stop of the session waits for the callback thread while it holds the library lock, so on
// that thread none of these commands may wait for the lock (and a stop would wait for itself):
// true, with the reason logged, when the command is refused for that.
bool RefusedInCallback(const CTarvo &tarvo, const char *pszKey) {
    if (!tarvo.IsCallbackThread()) return false;
    LogBoth(LOG_ERROR, std::string(pszKey) +
                           " refused: called on the callback thread, it would wait for that "
                           "thread (call it from another thread)");
    return true;
}

}  // namespace

int32_t InitCommand(SCommandContext &context, const Json::Value &, uint32_t *, char *, uint32_t,
                    int32_t *) {
    if (RefusedInCallback(context.tarvo, "init")) return RC_IN_CALLBACK;
    CAutoLock guard(&LibraryLock());
    if (!g_bInitialized) {
        // A socket library that does not start shows in the socket operations that follow.
        plat::SocketStartup();
        context.registry.StartSweep();
        context.tarvo.StartCallbackThreadOnPost();
    }
    g_bInitialized = true;
    return RC_OK;
}

int32_t UninitCommand(SCommandContext &context, const Json::Value &, uint32_t *, char *, uint32_t,
                      int32_t *) {
    if (RefusedInCallback(context.tarvo, "uninit")) return RC_IN_CALLBACK;
    CAutoLock guard(&LibraryLock());
    if (g_bInitialized) {
        context.tarvo.Stop();
        // Nothing answers them any more: the callers waiting go now, not at their time-outs.
        context.registry.EndAllWaits(RC_NOT_INIT);
        plat::SocketCleanup();
        plat::TlsForgetTrust();
        context.registry.StopSweep();
        // An application that initialises again starts from nothing, as after loading: also
        // without what the sweep and the handlers queued while they were being stopped.
        context.tarvo.Reset();
        g_bInitialized = false;
    }
    return RC_OK;
}

int32_t IsConnectCommand(SCommandContext &context, const Json::Value &, uint32_t *, char *,
                         uint32_t, int32_t *) {
    switch (context.tarvo.GetState()) {
        case STATE_IDLE:
            return RC_NOT_CONNECTED;
        case STATE_CONNECTED:
            return RC_OK;
        default:
            return RC_CONNECTING;
    }
}

int32_t LoginServerCommand(SCommandContext &context, const Json::Value &command, uint32_t *,
                           char *pOutBuf, uint32_t nOutBufSize, int32_t *) {
    if (RefusedInCallback(context.tarvo, "loginserver")) return RC_IN_CALLBACK;
    SLoginWait wait;
    {
        CAutoLock guard(&LibraryLock());
        if (!g_bInitialized) return RC_NOT_INIT;
        const int32_t result = context.tarvo.StartLogin(command, wait);
        if (result != RC_OK) return result;
    }
    // Waited for without the lock: a "logoutserver" or "uninit" meanwhile stops the session,
    // which ends the wait at once.
    if (!wait.bBlock) return RC_OK;
    const int32_t result = context.tarvo.WaitForLogin(wait, pOutBuf, nOutBufSize);
    if (result != RC_NOT_CONNECTED) return result;
    // A stop ended it: an "uninit" has finished once its lock is free.
    CAutoLock guard(&LibraryLock());
    return g_bInitialized ? result : RC_NOT_INIT;
}

int32_t LogoutServerCommand(SCommandContext &context, const Json::Value &, uint32_t *, char *,
                            uint32_t, int32_t *) {
    if (RefusedInCallback(context.tarvo, "logoutserver")) return RC_IN_CALLBACK;
    CAutoLock guard(&LibraryLock());
    if (!g_bInitialized) return RC_NOT_INIT;
    context.tarvo.Stop();
    // No answer comes from the gateway any more; the web queries go on.
    context.registry.EndGatewayWaits(RC_NOT_CONNECTED);
    return RC_OK;
}
