#include "support/SocketConnect.h"

#include <algorithm>

#include "support/Thread.h"

namespace {

// Longest time between two looks at the stop condition when no wake-up event tells of it.
const uint32_t kStopLookMs = 10;

}  // namespace

bool IsRetryablePollError(int err) {
    return plat::IsWouldBlock(err) || plat::IsInProgress(err) || plat::IsAlreadyConnecting(err) ||
           plat::IsConnected(err) || plat::IsAccessDenied(err);
}

EConnectResult ConnectWithin(plat::Socket socket, const char *ipv4, uint16_t port,
                             const SConnectWait &wait, int &err) {
    err = plat::SocketConnect(socket, ipv4, port);
    if (err == 0) return CONNECT_DONE;
    if (plat::IsConnected(err)) {
        err = 0;
        return CONNECT_DONE;
    }
    if (!plat::IsInProgress(err) && !plat::IsWouldBlock(err)) return CONNECT_REFUSED;
    err = 0;
    const uint32_t start = GetTick();
    for (;;) {
        if (wait.stopped && wait.stopped()) return CONNECT_STOPPED;
        const uint32_t spent = GetTick() - start;
        if (spent >= wait.nLimitMs) return CONNECT_TIMED_OUT;
        uint32_t stepMs = wait.nLimitMs - spent;
        if (!wait.pWake) stepMs = std::min(stepMs, kStopLookMs);
        unsigned ready = 0;
        if (plat::SocketPoll(socket, plat::POLL_READ | plat::POLL_WRITE, wait.pWake,
                             int32_t(std::min<uint32_t>(stepMs, INT32_MAX)), ready) < 0) {
            const int pollErr = plat::SocketLastError();
            if (IsRetryablePollError(pollErr)) continue;
            err = pollErr;
            return CONNECT_POLL_FAILED;
        }
        if (ready & plat::POLL_WOKEN) wait.pWake->Drain();
        if (ready & (plat::POLL_READ | plat::POLL_WRITE | plat::POLL_ERROR)) {
            err = plat::SocketPendingError(socket);
            return err == 0 ? CONNECT_DONE : CONNECT_FAILED;
        }
    }
}
