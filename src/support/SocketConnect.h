// Connecting to a host within a time limit: the one connect that the gateway session and the
// HTTP client share. The host is resolved to its addresses of both families and each is tried
// in turn until one takes the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Platform.h"

struct SConnectWait {
    // For all the host's addresses together.
    uint32_t nLimitMs;
    // Looked at before every step: true ends the wait.
    std::function<bool()> stopped;
    // Fires when `stopped` may have turned true; without one, `stopped` is looked at every
    // few milliseconds.
    plat::WakeEvent *pWake = nullptr;
};

enum EConnectResult {
    CONNECT_DONE,
    CONNECT_BAD_HOST,     // the text is no host name or address
    CONNECT_UNRESOLVED,   // the name did not resolve
    CONNECT_NO_SOCKET,    // no socket of the address's family could be made
    CONNECT_REFUSED,      // the connect call itself failed
    CONNECT_POLL_FAILED,  // the wait failed
    CONNECT_FAILED,       // the socket reported an error
    CONNECT_TIMED_OUT,
    CONNECT_STOPPED,
};

// Readies a new socket before it connects (non-blocking mode, options); false gives it up.
typedef std::function<bool(plat::Socket)> SocketSetup;

// Resolves `host` (a name, a dotted or a bare IPv6 address) and tries its addresses in the
// resolver's order. Each attempt may take the time left shared among the addresses not yet
// tried, the last one all of it: an address that never answers costs its share only, one
// that refuses almost nothing. On CONNECT_DONE `socket` is the connected socket, the
// caller's to close; otherwise it is invalid and the result is that of the last attempt.
// `err` receives the resolver's error of CONNECT_UNRESOLVED, the platform's own of
// CONNECT_NO_SOCKET, CONNECT_REFUSED, CONNECT_POLL_FAILED and CONNECT_FAILED (the error the
// socket held), 0 otherwise.
EConnectResult ConnectToHost(const std::string &host, uint16_t port, const SConnectWait &wait,
                             const SocketSetup &setup, plat::Socket &socket, int &err);

// Errors of a poll that are waited out rather than taken as failures.
bool IsRetryablePollError(int err);
