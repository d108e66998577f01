#include "support/SocketConnect.h"

#include <algorithm>
#include <vector>

#include "support/HostText.h"
#include "support/Thread.h"

namespace {

// Longest time between two looks at the stop condition when no wake-up event tells of it.
const uint32_t kStopLookMs = 10;

// One address's attempt on its socket, for at most `limitMs`.
EConnectResult ConnectWithin(plat::Socket socket, const plat::SocketAddress &address,
                             uint32_t limitMs, const SConnectWait &wait, int &err) {
    err = plat::SocketConnect(socket, address);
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
        if (spent >= limitMs) return CONNECT_TIMED_OUT;
        uint32_t stepMs = limitMs - spent;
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

// The share of the time left that the attempt at `index` of `count` addresses may take: an
// even share among the untried ones, so the last takes all that is left.
uint32_t ShareOf(uint32_t leftMs, size_t index, size_t count) {
    const size_t untried = count - index;
    return std::max<uint32_t>(1, uint32_t(leftMs / untried));
}

}  // namespace

bool IsRetryablePollError(int err) {
    return plat::IsWouldBlock(err) || plat::IsInProgress(err) || plat::IsAlreadyConnecting(err) ||
           plat::IsConnected(err) || plat::IsAccessDenied(err);
}

EConnectResult ConnectToHost(const std::string &host, uint16_t port, const SConnectWait &wait,
                             const SocketSetup &setup, plat::Socket &socket, int &err) {
    socket = plat::kInvalidSocket;
    err = 0;
    if (host.empty() || !IsHostText(host)) return CONNECT_BAD_HOST;
    std::vector<plat::SocketAddress> addresses;
    err = plat::ResolveHost(host.c_str(), port, addresses);
    if (err != 0) return CONNECT_UNRESOLVED;
    const uint32_t start = GetTick();
    EConnectResult result = CONNECT_TIMED_OUT;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (wait.stopped && wait.stopped()) return CONNECT_STOPPED;
        const uint32_t spent = GetTick() - start;
        if (spent >= wait.nLimitMs) break;
        const uint32_t leftMs = wait.nLimitMs - spent;
        plat::Socket attempt = plat::SocketCreateFor(addresses[i]);
        if (attempt == plat::kInvalidSocket || (setup && !setup(attempt))) {
            err = plat::SocketLastError();
            plat::SocketClose(attempt);
            result = CONNECT_NO_SOCKET;
            continue;
        }
        result = ConnectWithin(attempt, addresses[i], ShareOf(leftMs, i, addresses.size()), wait,
                               err);
        if (result == CONNECT_DONE) {
            socket = attempt;
            return result;
        }
        plat::SocketClose(attempt);
        if (result == CONNECT_STOPPED) return result;
    }
    if (result == CONNECT_TIMED_OUT) err = 0;
    return result;
}
