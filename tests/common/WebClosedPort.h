// A loopback port that nobody listens on: bound (so no one else takes it) but not listening,
// so every connection to it is refused.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/SimSocket.h"

class WebClosedPort {
public:
    WebClosedPort() : m_nSocket(sim::BindLoopback(m_nPort)) {}
    ~WebClosedPort() { sim::CloseFd(m_nSocket); }
    WebClosedPort(const WebClosedPort &) = delete;
    WebClosedPort &operator=(const WebClosedPort &) = delete;

    // 0 when no port could be bound.
    uint16_t Port() const { return m_nPort; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

private:
    uint16_t m_nPort = 0;
    int m_nSocket;
};
