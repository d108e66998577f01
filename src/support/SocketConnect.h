// Connecting a non-blocking TCP socket within a time limit: the one wait that the gateway
// session and the HTTP client share.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Platform.h"

struct SConnectWait {
    uint32_t nLimitMs;
    // Looked at before every step: true ends the wait.
    std::function<bool()> stopped;
    // Fires when `stopped` may have turned true; without one, `stopped` is looked at every
    // few milliseconds.
    plat::WakeEvent *pWake = nullptr;
};

enum EConnectResult {
    CONNECT_DONE,
    CONNECT_REFUSED,      // the connect call itself failed
    CONNECT_POLL_FAILED,  // the wait failed
    CONNECT_FAILED,       // the socket reported an error
    CONNECT_TIMED_OUT,
    CONNECT_STOPPED,
};

// `err` receives the platform's own error of CONNECT_REFUSED, CONNECT_POLL_FAILED and
// CONNECT_FAILED (the error the socket held), 0 otherwise.
EConnectResult ConnectWithin(plat::Socket socket, const char *ipv4, uint16_t port,
                             const SConnectWait &wait, int &err);

// Errors of a poll that are waited out rather than taken as failures.
bool IsRetryablePollError(int err);
