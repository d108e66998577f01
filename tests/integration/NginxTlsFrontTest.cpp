// The nginx TLS front that the TLS tests stand before their plain servers: it presents the
// test's certificate, passes bytes both ways, and drops and comes back on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/NginxTlsFront.h"
#include "common/TestCertificates.h"
#include "common/TestFiles.h"
#include "common/TlsTestClient.h"
#include "gateway/SimSocket.h"

namespace {

// A plain TCP server on loopback that sends back what it reads, one connection at a time.
class CPlainEchoServer {
public:
    CPlainEchoServer() : m_nListen(sim::ListenLoopback(0, 8, m_nPort)) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~CPlainEchoServer() {
        m_bStop = true;
        m_wake.Signal();
        m_thread.join();
        sim::CloseFd(m_nListen);
    }
    uint16_t Port() const { return m_nPort; }

private:
    void Serve() {
        while (!m_bStop) {
            if (!(sim::WaitReadable(m_nListen, m_wake.ReadFd(), -1) & 1)) continue;
            const int fd = sim::AcceptOne(m_nListen);
            char buffer[4096];
            long n;
            while (!m_bStop && (sim::WaitReadable(fd, m_wake.ReadFd(), -1) & 1) &&
                   (n = sim::RecvSome(fd, buffer, sizeof buffer)) > 0)
                if (!sim::SendAll(fd, buffer, size_t(n))) break;
            sim::CloseFd(fd);
        }
    }

    uint16_t m_nPort = 0;
    int m_nListen;
    std::atomic<bool> m_bStop{false};
    sim::CWakePipe m_wake;
    std::thread m_thread;
};

class NginxTlsFrontTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_NGINX();
        ASSERT_TRUE(plat::SocketStartup());
        m_strFolder = MakeFreshFolder("nginx-certs-").string();
        m_pCerts.reset(new CTestCertificates(m_strFolder));
    }
    void TearDown() override {
        m_pCerts.reset();
        if (!m_strFolder.empty()) RemoveFolder(m_strFolder);
    }

    // One round trip through the front on a fresh connection.
    std::string EchoThrough(CNginxTlsFront &front, const std::string &text) {
        CTlsTestClient client;
        client.Open(front.StreamPort(), TlsTrusting(m_pCerts->CaFile(), "localhost"));
        if (testing::Test::HasFatalFailure()) return "not connected";
        std::string error;
        if (client.Handshake(error) != plat::TLS_OK) return "handshake: " + error;
        client.WriteAll(text);
        plat::TlsStatus end;
        return client.ReadUpTo(text.size(), end, error);
    }

    std::string m_strFolder;
    std::unique_ptr<CTestCertificates> m_pCerts;
};

TEST_F(NginxTlsFrontTest, StreamPassesBytesBothWaysAndComesBackAfterAStop) {
    CPlainEchoServer echo;
    CNginxTlsFront front(m_pCerts->Server(), echo.Port(), 0);
    ASSERT_TRUE(front.Running()) << front.Failure();
    EXPECT_EQ(EchoThrough(front, "first"), "first");

    CTlsTestClient held;
    held.Open(front.StreamPort(), TlsTrusting(m_pCerts->CaFile()));
    std::string error;
    ASSERT_EQ(held.Handshake(error), plat::TLS_OK) << error;
    front.Stop();
    plat::TlsStatus end;
    EXPECT_EQ(held.ReadUpTo(1, end, error), "");
    EXPECT_TRUE(end == plat::TLS_CLOSED || end == plat::TLS_FAILED) << end << " " << error;

    ASSERT_TRUE(front.Start()) << front.Failure();
    EXPECT_EQ(EchoThrough(front, "again"), "again");
}

TEST_F(NginxTlsFrontTest, AKilledFrontEndsItsConnectionsWithoutCloseNotify) {
    CPlainEchoServer echo;
    CNginxTlsFront front(m_pCerts->Server(), echo.Port(), 0);
    ASSERT_TRUE(front.Running()) << front.Failure();
    CTlsTestClient held;
    held.Open(front.StreamPort(), TlsTrusting(m_pCerts->CaFile()));
    std::string error;
    ASSERT_EQ(held.Handshake(error), plat::TLS_OK) << error;
    front.Kill();
    plat::TlsStatus end;
    EXPECT_EQ(held.ReadUpTo(1, end, error), "");
    EXPECT_EQ(end, plat::TLS_FAILED);
    // The system closes the killed process's sockets: a plain close, or a reset when it had
    // unread bytes.
    EXPECT_TRUE(error == "TLS read failed: the peer closed the connection without close_notify" ||
                error.rfind("TLS read failed: socket error ", 0) == 0)
        << error;
}

TEST_F(NginxTlsFrontTest, PresentsTheCertificateItWasGiven) {
    CPlainEchoServer echo;
    CNginxTlsFront front(m_pCerts->Expired(), echo.Port(), 0);
    ASSERT_TRUE(front.Running()) << front.Failure();
    EXPECT_EQ(EchoThrough(front, "x"),
              "handshake: TLS handshake failed: certificate verify failed: certificate has expired");
}

}  // namespace
