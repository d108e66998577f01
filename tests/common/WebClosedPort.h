// A loopback port that nobody listens on: bound (so no one else takes it) but not listening,
// so every connection to it is refused.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

class WebClosedPort {
public:
    WebClosedPort() {
        m_nSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_nSocket >= 0 && bind(m_nSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
            getsockname(m_nSocket, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            m_nPort = ntohs(addr.sin_port);
    }
    ~WebClosedPort() {
        if (m_nSocket >= 0) close(m_nSocket);
    }
    WebClosedPort(const WebClosedPort &) = delete;
    WebClosedPort &operator=(const WebClosedPort &) = delete;

    // 0 when no port could be bound.
    uint16_t Port() const { return m_nPort; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

private:
    int m_nSocket = -1;
    uint16_t m_nPort = 0;
};
