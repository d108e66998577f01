// Whether this machine has ::1: the tests that reach the simulator there skip without it.
#pragma once

#include "gateway/SimSocket.h"

inline bool HasIPv6Loopback() {
    uint16_t port = 0;
    const int fd = sim::ListenLoopback(0, 1, port, sim::ELoopback::V6);
    sim::CloseFd(fd);
    return fd >= 0;
}

const char kNoIPv6Loopback[] = "this machine has no ::1 to listen on";
