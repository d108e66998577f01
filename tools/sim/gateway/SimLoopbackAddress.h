// The loopback address of either family with a port, as the socket calls of both systems
// take it: the one piece the POSIX and the Winsock sides share.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "gateway/SimSocket.h"

namespace sim {

// Fills `storage`; the address's size.
inline int LoopbackAddress(uint16_t port, ELoopback on, sockaddr_storage &storage) {
    storage = sockaddr_storage{};
    if (on == ELoopback::V6) {
        sockaddr_in6 &addr = reinterpret_cast<sockaddr_in6 &>(storage);
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(port);
        addr.sin6_addr = in6addr_loopback;
        return int(sizeof addr);
    }
    sockaddr_in &addr = reinterpret_cast<sockaddr_in &>(storage);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return int(sizeof addr);
}

inline uint16_t LoopbackPort(const sockaddr_storage &storage) {
    return ntohs(storage.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6 &>(storage).sin6_port
                     : reinterpret_cast<const sockaddr_in &>(storage).sin_port);
}

}  // namespace sim
