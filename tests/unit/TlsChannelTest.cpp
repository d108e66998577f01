/*
 * Runs a TLS client channel against a loopback server and checks which peers it accepts, what it
 * reports on refusal and how a connection ends. The certificates are made once for the whole suite
 * in a temporary folder, while each test starts its own server and connects the fixture's client
 * to it. A typical test calls Serve for a port, opens the client with a CA file and an expected
 * name, shakes hands and then compares status and error text. The client has to be closed before
 * its server goes, so loops that need a new server call TearDown themselves between rounds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/LoopbackTlsServer.h"
#include "common/TestCertificates.h"
#include "common/TestFiles.h"
#include "common/TlsTestClient.h"

#include "platform/Tls.h"

namespace {

// Holds the suite's certificates in static members and the client and server of one test in
// ordinary ones, which gtest builds anew for each test.
class TlsChannelTest : public testing::Test {
protected:
    // Sockets and TLS are started before the certificates are made. A failed ASSERT returns at
    // once and leaves s_pCerts null.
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
        m_client.Reset();
        m_pServer.reset();
    }

    // The server of this test, on a free loopback port (its Port()).
    uint16_t Serve(const STestCert &cert, ETlsServeMode mode, const std::string &payload = "",
                   int maxVersion = 0) {
        // The new server is built before reset destroys the old one, and the old one serves until
        // its client closes. A second call in one test therefore needs the client closed first.
        m_pServer.reset(new CLoopbackTlsServer(cert, mode, payload, maxVersion));
        return m_pServer->Port();
    }

    // Valid between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null.
    static const CTestCertificates &Certs() { return *s_pCerts; }

    static std::string s_strFolder;
    static CTestCertificates *s_pCerts;
    CTlsTestClient m_client;
    std::unique_ptr<CLoopbackTlsServer> m_pServer;
};

std::string TlsChannelTest::s_strFolder;
CTestCertificates *TlsChannelTest::s_pCerts = nullptr;

// An IPv6 address is accepted with or without its brackets, and a host name matches whatever its
// case.
TEST_F(TlsChannelTest, VerifiesEachLoopbackNameOfTheCertificate) {
    for (const char *name : {"127.0.0.1", "::1", "[::1]", "localhost", "LOCALHOST"}) {
        m_client.Open(Serve(Certs().Server(), TLS_SERVE_ECHO),
                      TlsTrusting(Certs().CaFile(), name));
        std::string error;
        EXPECT_EQ(m_client.Handshake(error), plat::TLS_OK) << name << ": " << error;
        const std::string described = m_client.Channel().Describe();
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(described.rfind("TLSv1.3 ", 0), 0u) << described;
        m_client.Channel().Close();
        TearDown();
    }
}

TEST_F(TlsChannelTest, EchoesABodyLargerThanTheSocketBuffersThenClosesBothWays) {
    const uint16_t port = Serve(Certs().Server(), TLS_SERVE_ECHO);
    m_client.Open(port, TlsTrusting(Certs().CaFile()));
    std::string error;
    ASSERT_EQ(m_client.Handshake(error), plat::TLS_OK) << error;
    // 65536 bytes.
    std::string body(64 << 10, '\0');
    // The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0 and
    // byte 256 is 1. A block that was lost, repeated or moved by 256 bytes therefore shows in the
    // comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7 + i / 251);
    // All of it before reading anything back, so the server's answers pile up meanwhile.
    m_client.WriteAll(body);
    plat::TlsStatus end;
    const std::string echoed = m_client.ReadUpTo(body.size(), end, error);
    EXPECT_EQ(echoed.size(), body.size()) << error;
    // Compared as a truth value, so that a mismatch does not print both 64 KiB texts.
    EXPECT_TRUE(echoed == body);
    // Our close_notify is answered with the server's.
    m_client.Channel().Close();
    EXPECT_EQ(m_client.ReadUpTo(1, end, error), "");
    EXPECT_EQ(end, plat::TLS_CLOSED) << error;
}

// Each case breaks one thing about the trust or the name and expects the matching reason. A name
// that is an address fails as "IP address mismatch", a textual one as "hostname mismatch".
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
        m_client.Open(port, TlsTrusting(c.caFile, c.name));
        std::string error;
        EXPECT_EQ(m_client.Handshake(error), plat::TLS_FAILED) << c.what;
        // The whole text is compared, so nothing may be added before or after the reason.
        EXPECT_EQ(error, std::string("TLS handshake failed: ") + c.reason) << c.what;
        TearDown();
    }
}

// The server answers with plain HTTP text, as a web server does when the port or scheme is mixed
// up.
TEST_F(TlsChannelTest, APeerSpeakingNoTlsIsNamed) {
    const uint16_t port = Serve(Certs().Server(), TLS_SERVE_PLAIN,
                              "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    m_client.Open(port, TlsTrusting(Certs().CaFile()));
    std::string error;
    EXPECT_EQ(m_client.Handshake(error), plat::TLS_FAILED);
    EXPECT_NE(error.find("the peer does not speak TLS"), std::string::npos) << error;
}

TEST_F(TlsChannelTest, AServerOfferingOnlyTls11IsRefused) {
    const uint16_t port = Serve(Certs().Server(), TLS_SERVE_ECHO, "", TLS1_1_VERSION);
    m_client.Open(port, TlsTrusting(Certs().CaFile()));
    std::string error;
    EXPECT_EQ(m_client.Handshake(error), plat::TLS_FAILED);
    // Only the start is fixed here; the reason that follows is left open.
    EXPECT_EQ(error.rfind("TLS handshake failed: ", 0), 0u) << error;
}

// Without close_notify a cut connection cannot be told from a complete one, so the data still
// arrives but the end counts as a failure.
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
        m_client.Open(port, TlsTrusting(Certs().CaFile()));
        std::string error;
        ASSERT_EQ(m_client.Handshake(error), plat::TLS_OK) << error;
        plat::TlsStatus end;
        // Asking for 11 bytes when 10 are sent makes the read run on into the end of the
        // connection instead of stopping once it is full.
        EXPECT_EQ(m_client.ReadUpTo(payload.size() + 1, end, error), payload);
        EXPECT_EQ(end, c.end) << error;
        EXPECT_EQ(error, c.error);
        TearDown();
    }
}

// The store read from a CA file serves every channel until the file changes: one with other
// CAs in it is trusted from then on, and one that has gone fails the next channel.
TEST_F(TlsChannelTest, ACaFileIsReadAgainOnceItChanges) {
    namespace fs = std::filesystem;
    const std::string caFile = PathIn(s_strFolder, "changing-ca.pem");
    // Written over in place (the Windows build's copy_file cannot overwrite).
    const auto copyTo = [&caFile](const std::string &from) {
        // The temporary stream closes at the end of the statement, so the content is on file
        // before a channel reads it.
        std::ofstream(caFile, std::ios::binary | std::ios::trunc) << ReadTextFile(from);
    };
    copyTo(Certs().CaFile());
    const uint16_t port = Serve(Certs().Server(), TLS_SERVE_ECHO);
    std::string error;
    // Both rounds use the same server, one connection after the other, with the file unchanged
    // between them.
    for (int i = 0; i < 2; ++i) {
        m_client.Open(port, TlsTrusting(caFile));
        EXPECT_EQ(m_client.Handshake(error), plat::TLS_OK) << error;
        m_client.Reset();
    }
    const fs::file_time_type written = fs::last_write_time(caFile);
    copyTo(Certs().OtherCaFile());
    // Sets the time a full second on, so the change shows even where both writes fall within one
    // step of the file system's clock.
    fs::last_write_time(caFile, written + std::chrono::seconds(1));
    m_client.Open(port, TlsTrusting(caFile));
    EXPECT_EQ(m_client.Handshake(error), plat::TLS_FAILED);
    EXPECT_NE(error.find("unable to get local issuer certificate"), std::string::npos) << error;
    m_client.Reset();
    fs::remove(caFile);
    // No socket is needed, because the missing CA file already makes creation fail.
    EXPECT_FALSE(plat::TlsChannel::Create(plat::kInvalidSocket, TlsTrusting(caFile), error));
    EXPECT_EQ(error.rfind("the CA file " + caFile, 0), 0u) << error;
}

// These faults are found when the channel is created, before any handshake, so an invalid socket
// will do.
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
        EXPECT_FALSE(
            plat::TlsChannel::Create(plat::kInvalidSocket, TlsTrusting(c.caFile, c.name), error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // The cases that do give a name fail over their CA file, and the message has to say which
        // file it was.
        if (*c.name) {
            EXPECT_NE(error.find(c.caFile), std::string::npos) << error;
        }
    }
}

}  // namespace
