// The client side of the TLS tests: a non-blocking loopback connection with a TlsChannel on
// it, driven to the end of each step by polling the socket (each wait bounded, so a broken
// test fails instead of hanging).
//
//   CTlsTestClient client;
//   client.Open(port, TlsTrusting(caFile, "127.0.0.1"));   // gtest failure when it cannot
//   client.Handshake(error) == plat::TLS_OK
//   client.WriteAll(bytes); client.ReadUpTo(n, end, error); client.Channel().Close();
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/Tls.h"

inline plat::TlsSettings TlsTrusting(const std::string &caFile, const char *name = "127.0.0.1") {
    plat::TlsSettings settings;
    settings.strCaFile = caFile;
    settings.strServerName = name;
    return settings;
}

class CTlsTestClient {
public:
    static constexpr int32_t kStepMs = 10000;  // a bound for each wait: only a broken test reaches it

    CTlsTestClient() = default;
    ~CTlsTestClient() { Reset(); }
    CTlsTestClient(const CTlsTestClient &) = delete;
    CTlsTestClient &operator=(const CTlsTestClient &) = delete;

    // Connects to 127.0.0.1:port and makes the channel on the socket.
    void Open(uint16_t port, const plat::TlsSettings &settings) {
        Reset();
        ASSERT_NE(port, 0);
        m_nSocket = plat::SocketCreateTcp();
        ASSERT_TRUE(plat::SocketSetNonBlocking(m_nSocket));
        const int err = plat::SocketConnect(m_nSocket, "127.0.0.1", port);
        ASSERT_TRUE(err == 0 || plat::IsInProgress(err) || plat::IsWouldBlock(err)) << err;
        unsigned ready = 0;
        ASSERT_EQ(plat::SocketPoll(m_nSocket, plat::POLL_WRITE, nullptr, kStepMs, ready), 1);
        ASSERT_EQ(plat::SocketPendingError(m_nSocket), 0);
        std::string error;
        m_pChannel = plat::TlsChannel::Create(m_nSocket, settings, error);
        ASSERT_TRUE(m_pChannel) << error;
    }

    // Closes the channel and the socket (no close_notify: Channel().Close() sends one).
    void Reset() {
        m_pChannel.reset();
        plat::SocketClose(m_nSocket);
        m_nSocket = plat::kInvalidSocket;
    }

    plat::TlsChannel &Channel() { return *m_pChannel; }

    plat::TlsStatus Handshake(std::string &error) {
        for (;;) {
            const plat::TlsStatus status = m_pChannel->Handshake(error);
            if (status != plat::TLS_WANT_READ && status != plat::TLS_WANT_WRITE) return status;
            if (!WaitFor(status)) {
                error = "handshake timed out";
                return plat::TLS_FAILED;
            }
        }
    }

    void WriteAll(const std::string &data) {
        size_t sent = 0;
        while (sent < data.size()) {
            plat::TlsStatus status;
            std::string error;
            const long n = m_pChannel->Write(data.data() + sent, data.size() - sent, status, error);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            ASSERT_TRUE(status == plat::TLS_WANT_READ || status == plat::TLS_WANT_WRITE) << error;
            ASSERT_TRUE(WaitFor(status));
        }
    }

    // Reads until `size` bytes came or the channel ends; `end` gets how it ended.
    std::string ReadUpTo(size_t size, plat::TlsStatus &end, std::string &error) {
        std::string received;
        char buffer[4096];
        end = plat::TLS_OK;
        while (received.size() < size) {
            const long n = m_pChannel->Read(buffer, sizeof buffer, end, error);
            if (n > 0) {
                received.append(buffer, size_t(n));
                continue;
            }
            if (end != plat::TLS_WANT_READ && end != plat::TLS_WANT_WRITE) break;
            if (!WaitFor(end)) break;
        }
        return received;
    }

private:
    // Polls for what the channel waits on; false when nothing came within the bound. A poll
    // may end early with nothing ready (Winsock under Wine): it is asked again.
    bool WaitFor(plat::TlsStatus status) {
        if (status == plat::TLS_WANT_READ && m_pChannel->HasBuffered()) return true;
        const unsigned want = status == plat::TLS_WANT_WRITE ? plat::POLL_WRITE : plat::POLL_READ;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
        while (std::chrono::steady_clock::now() < deadline) {
            unsigned ready = 0;
            const int n = plat::SocketPoll(m_nSocket, want, nullptr, kStepMs, ready);
            if (n != 0) return n > 0;
        }
        return false;
    }

    plat::Socket m_nSocket = plat::kInvalidSocket;
    std::unique_ptr<plat::TlsChannel> m_pChannel;
};
