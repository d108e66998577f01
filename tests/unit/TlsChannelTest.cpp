#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/LoopbackTlsServer.h"
#include "common/TestCertificates.h"
#include "common/TestFiles.h"

#include "platform/Tls.h"

namespace {

const int32_t kStepMs = 10000;  // a bound for each wait: only a broken test reaches it

class TlsChannelTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(plat::SocketStartup());
        ASSERT_TRUE(plat::TlsStartup());
        s_strFolder = MakeFreshFolder("tls-").string();
        s_pCerts = new CTestCertificates(s_strFolder);
    }
    static void TearDownTestSuite() {
        delete s_pCerts;
        s_pCerts = nullptr;
        RemoveFolder(s_strFolder);
    }
    // The client goes first: the server serves a connection until its client closes.
    void TearDown() override {
        m_pChannel.reset();
        plat::SocketClose(m_nSocket);
        m_nSocket = plat::kInvalidSocket;
        m_pServer.reset();
    }

    // The server of this test, on a free loopback port (its Port()).
    uint16_t Serve(const STestCert &cert, ETlsServeMode mode, const std::string &payload = "",
                   int maxVersion = 0) {
        m_pServer.reset(new CLoopbackTlsServer(cert, mode, payload, maxVersion));
        return m_pServer->Port();
    }

    static const CTestCertificates &Certs() { return *s_pCerts; }

    // Connects to the loopback port without blocking and makes the channel on the socket.
    void Open(uint16_t port, const plat::TlsSettings &settings) {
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

    static plat::TlsSettings Trusting(const std::string &caFile, const char *name = "127.0.0.1") {
        plat::TlsSettings settings;
        settings.strCaFile = caFile;
        settings.strServerName = name;
        return settings;
    }

    // Polls for what the channel waits on; false when nothing came within the bound.
    bool WaitFor(plat::TlsStatus status) {
        if (status == plat::TLS_WANT_READ && m_pChannel->HasBuffered()) return true;
        unsigned ready = 0;
        const unsigned want = status == plat::TLS_WANT_WRITE ? plat::POLL_WRITE : plat::POLL_READ;
        return plat::SocketPoll(m_nSocket, want, nullptr, kStepMs, ready) > 0;
    }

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

    static std::string s_strFolder;
    static CTestCertificates *s_pCerts;
    plat::Socket m_nSocket = plat::kInvalidSocket;
    std::unique_ptr<plat::TlsChannel> m_pChannel;
    std::unique_ptr<CLoopbackTlsServer> m_pServer;
};

std::string TlsChannelTest::s_strFolder;
CTestCertificates *TlsChannelTest::s_pCerts = nullptr;

TEST_F(TlsChannelTest, VerifiesEachLoopbackNameOfTheCertificate) {
    for (const char *name : {"127.0.0.1", "::1", "[::1]", "localhost", "LOCALHOST"}) {
        Open(Serve(Certs().Server(), TLS_SERVE_ECHO), Trusting(Certs().CaFile(), name));
        std::string error;
        EXPECT_EQ(Handshake(error), plat::TLS_OK) << name << ": " << error;
        EXPECT_EQ(m_pChannel->Describe().rfind("TLSv1.3 ", 0), 0u) << m_pChannel->Describe();
        m_pChannel->Close();
        TearDown();
    }
}

TEST_F(TlsChannelTest, EchoesABodyLargerThanTheSocketBuffersThenClosesBothWays) {
    const uint16_t port = Serve(Certs().Server(), TLS_SERVE_ECHO);
    Open(port, Trusting(Certs().CaFile()));
    std::string error;
    ASSERT_EQ(Handshake(error), plat::TLS_OK) << error;
    std::string body(64 << 10, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7 + i / 251);
    // All of it before reading anything back, so the server's answers pile up meanwhile.
    WriteAll(body);
    plat::TlsStatus end;
    const std::string echoed = ReadUpTo(body.size(), end, error);
    EXPECT_EQ(echoed.size(), body.size()) << error;
    EXPECT_TRUE(echoed == body);
    // Our close_notify is answered with the server's.
    m_pChannel->Close();
    EXPECT_EQ(ReadUpTo(1, end, error), "");
    EXPECT_EQ(end, plat::TLS_CLOSED) << error;
}

TEST_F(TlsChannelTest, RefusalsNameTheirReason) {
    struct Case {
        const char *what;
        const STestCert &cert;
        std::string caFile;
        const char *name;
        const char *reason;
    } cases[] = {
        {"another CA", Certs().Server(), Certs().OtherCaFile(), "127.0.0.1",
         "certificate verify failed: unable to get local issuer certificate"},
        {"the system's trust store", Certs().Server(), "", "127.0.0.1",
         "certificate verify failed: unable to get local issuer certificate"},
        {"a certificate for another name", Certs().WrongName(), Certs().CaFile(), "localhost",
         "certificate verify failed: hostname mismatch"},
        {"a certificate for another address", Certs().WrongName(), Certs().CaFile(),
         "127.0.0.1", "certificate verify failed: IP address mismatch"},
        {"a name the certificate does not hold", Certs().Server(), Certs().CaFile(),
         "127.0.0.2", "certificate verify failed: IP address mismatch"},
        {"an expired certificate", Certs().Expired(), Certs().CaFile(), "127.0.0.1",
         "certificate verify failed: certificate has expired"},
    };
    for (const Case &c : cases) {
        const uint16_t port = Serve(c.cert, TLS_SERVE_ECHO);
        Open(port, Trusting(c.caFile, c.name));
        std::string error;
        EXPECT_EQ(Handshake(error), plat::TLS_FAILED) << c.what;
        EXPECT_EQ(error, std::string("TLS handshake failed: ") + c.reason) << c.what;
        TearDown();
    }
}

TEST_F(TlsChannelTest, APeerSpeakingNoTlsIsNamed) {
    const uint16_t port = Serve(Certs().Server(), TLS_SERVE_PLAIN,
                              "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    Open(port, Trusting(Certs().CaFile()));
    std::string error;
    EXPECT_EQ(Handshake(error), plat::TLS_FAILED);
    EXPECT_NE(error.find("the peer does not speak TLS"), std::string::npos) << error;
}

TEST_F(TlsChannelTest, AServerOfferingOnlyTls11IsRefused) {
    const uint16_t port = Serve(Certs().Server(), TLS_SERVE_ECHO, "", TLS1_1_VERSION);
    Open(port, Trusting(Certs().CaFile()));
    std::string error;
    EXPECT_EQ(Handshake(error), plat::TLS_FAILED);
    EXPECT_EQ(error.rfind("TLS handshake failed: ", 0), 0u) << error;
}

TEST_F(TlsChannelTest, ClosedWithCloseNotifyEndsAsClosedWithoutItAsFailed) {
    const std::string payload = "last words";
    struct Case {
        ETlsServeMode mode;
        plat::TlsStatus end;
        const char *error;
    } cases[] = {
        {TLS_SERVE_SEND_AND_CLOSE, plat::TLS_CLOSED, ""},
        {TLS_SERVE_SEND_AND_DROP, plat::TLS_FAILED,
         "TLS read failed: the peer closed the connection without close_notify"},
    };
    for (const Case &c : cases) {
        const uint16_t port = Serve(Certs().Server(), c.mode, payload);
        Open(port, Trusting(Certs().CaFile()));
        std::string error;
        ASSERT_EQ(Handshake(error), plat::TLS_OK) << error;
        plat::TlsStatus end;
        EXPECT_EQ(ReadUpTo(payload.size() + 1, end, error), payload);
        EXPECT_EQ(end, c.end) << error;
        EXPECT_EQ(error, c.error);
        TearDown();
    }
}

TEST_F(TlsChannelTest, SettingsThatCannotBeUsedAreRefusedAtCreation) {
    struct Case {
        std::string caFile;
        const char *name;
        const char *error;
    } cases[] = {
        {PathIn(s_strFolder, "missing.pem"), "127.0.0.1", "the CA file "},
        {Certs().Server().strKeyFile, "127.0.0.1", "the CA file "},  // no certificate in it
        {Certs().CaFile(), "", "TLS needs the server's name"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(plat::TlsChannel::Create(plat::kInvalidSocket, Trusting(c.caFile, c.name),
                                              error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (*c.name) {
            EXPECT_NE(error.find(c.caFile), std::string::npos) << error;
        }
    }
}

}  // namespace
