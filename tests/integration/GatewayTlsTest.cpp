// The gateway session through TLS: nginx's stream module before the simulator's gateway
// presents a certificate of a throw-away CA. A whole session runs through it, drops with it
// and comes back; a certificate that cannot be trusted is refused and named, and a gateway
// that speaks no TLS is never spoken to in the clear.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"
#include "common/NginxTlsFront.h"
#include "common/TestCertificates.h"
#include "common/TestFiles.h"
#include "gateway/SimSocket.h"

namespace {

class GatewayTlsTest : public CommandSimFixture {
protected:
    void SetUp() override {
        CommandSimFixture::SetUp();
        m_strCertFolder = MakeFreshFolder("gateway-tls-").string();
        m_pCerts.reset(new CTestCertificates(m_strCertFolder));
    }
    void TearDown() override {
        CommandSimFixture::TearDown();
        m_pFront.reset();
        m_pCerts.reset();
        RemoveFolder(m_strCertFolder);
    }

    // nginx before the simulator's gateway, presenting `cert`; its port.
    uint16_t StartFront(const STestCert &cert) {
        m_pFront.reset(new CNginxTlsFront(cert, m_gateway.Port(), 0));
        EXPECT_TRUE(m_pFront->Running()) << m_pFront->Failure();
        return m_pFront->StreamPort();
    }

    // "loginserver" members for TLS to `port`, trusting the test's CA.
    Json::Value TlsLogin(uint16_t port) {
        Json::Value extra(Json::objectValue);
        extra["svrport"] = port;
        extra["tls"] = 1;
        extra["tlscafile"] = m_pCerts->CaFile();
        return extra;
    }

    Json::Value State() {
        std::string buffer(65536, '\0');
        EXPECT_EQ(Run("{\"key\":\"getsessionstate\"}", &buffer[0], uint32_t(buffer.size())),
                  RC_OK);
        return JsonOf(buffer.c_str());
    }

    static Json::Value Alarm(int n) {
        return JsonOf(R"({"module":"alarmpub","operation":"pubevent",)"
                      R"("parameter":{"z":1,"d":[{"y":1,"n":)" +
                      std::to_string(n) + "}]}}");
    }

    // A pushed alarm reaches the callback as the `count`th alarm.
    void ExpectPushArrives(int n, size_t count) {
        ASSERT_TRUE(m_gateway.Push(Alarm(n)));
        ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM, count));
        EXPECT_EQ(JsonOf(m_recorder.Calls().back().data.c_str())[0]["n"], n);
    }

    // A blocking request answered through the connection.
    void ExpectBlockingAnswer() {
        std::string out(4096, '\0');
        ASSERT_EQ(Cmd("getlastgps", JsonOf(R"({"block":1,"timeout":5,"didl":["d1"]})"), nullptr,
                      &out[0], uint32_t(out.size())),
                  RC_OK);
        EXPECT_NE(std::string(out.c_str()).find("47.1"), std::string::npos) << out.c_str();
    }

    // The failure as it shows: the login notice's cause, the debug channel, the ERROR file and
    // the session's state all name `reason`; the gateway heard nothing.
    void ExpectRefusedAndNamed(uint16_t port, const std::string &reason) {
        const std::string line = "Connect to 127.0.0.1:" + std::to_string(port) + " failed, " +
                                 reason;
        ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_FAILED, m_recorder.Count(CB_LOGIN_FAILED) + 1));
        const Json::Value notice = LastData(CB_LOGIN_FAILED);
        EXPECT_EQ(notice["errorcause"].asString().rfind(line, 0), 0u) << notice;
        EXPECT_EQ(notice["errorcode"], RC_FAILED);
        EXPECT_TRUE(m_capture.Contains(line));
        EXPECT_NE(FileText("TarvoLog_ERROR.txt").find("] " + line), std::string::npos);
        const Json::Value state = State();
        EXPECT_EQ(state["tls"], true);
        EXPECT_EQ(state["tlsinuse"], "");
        EXPECT_EQ(state["lastconnecterror"]["text"].asString().rfind(reason, 0), 0u) << state;
        EXPECT_EQ(state["lastconnecterror"]["code"], 0);
        EXPECT_EQ(m_recorder.Count(CB_CONNECTED), 0u);
        EXPECT_TRUE(FramesOf("clientlogin").empty());
    }

    std::string m_strCertFolder;
    std::unique_ptr<CTestCertificates> m_pCerts;
    std::unique_ptr<CNginxTlsFront> m_pFront;
};

}  // namespace

// Login, a pushed alarm, a blocking request; nginx stops (every connection through it drops)
// and comes back: the session reconnects through TLS, its relogin is refused so it logs in
// fully and sends its registration again, and pushes and answers come as before.
TEST_F(GatewayTlsTest, WholeSessionRunsThroughTlsAcrossADrop) {
    SKIP_WITHOUT_NGINX();
    const uint16_t port = StartFront(m_pCerts->Server());
    ASSERT_NE(port, 0);
    Json::Value gps(Json::objectValue);
    gps["lat"] = 47.1;
    gps["lng"] = 8.5;
    m_services.Gps().AddPosition("d1", gps);

    LogIn(TlsLogin(port));
    const Json::Value state = State();
    EXPECT_EQ(state["tls"], true);
    EXPECT_EQ(state["tlsinuse"].asString().rfind("TLSv1.", 0), 0u) << state;
    EXPECT_TRUE(m_capture.Contains("TLS connected, TLSv1."));
    ASSERT_EQ(Cmd("startrecvalm", JsonOf(R"({"type":1})")), RC_OK);
    WaitForMessages("regalarm");
    ExpectPushArrives(1, 1);
    ExpectBlockingAnswer();

    m_login.SetReloginCode(600);
    m_pFront->Stop();
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED));
    EXPECT_EQ(State()["tlsinuse"], "");
    ASSERT_TRUE(m_pFront->Start()) << m_pFront->Failure();
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, 2));
    EXPECT_EQ(FramesOf("reclientlogin").size(), 1u);
    EXPECT_EQ(FramesOf("clientlogin").size(), 2u);
    WaitForMessages("regalarm", 2);
    EXPECT_EQ(State()["tlsinuse"].asString().rfind("TLSv1.", 0), 0u);
    ExpectPushArrives(2, 2);
    ExpectBlockingAnswer();
}

// A certificate that is not to be trusted ends each attempt after the handshake: the session
// never logs in and never falls back to plain.
TEST_F(GatewayTlsTest, UntrustedCertificatesAreRefusedAndNamed) {
    SKIP_WITHOUT_NGINX();
    struct {
        const char *name;
        const STestCert &cert;
        std::string strCaFile;
        const char *pszTlsName;  // null: the address
        const char *reason;
    } cases[] = {
        {"another CA", m_pCerts->Server(), m_pCerts->OtherCaFile(), nullptr,
         "unable to get local issuer certificate"},
        {"another name", m_pCerts->WrongName(), m_pCerts->CaFile(), "localhost",
         "hostname mismatch"},
        {"expired", m_pCerts->Expired(), m_pCerts->CaFile(), nullptr, "certificate has expired"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        m_capture.Clear();
        const uint16_t port = StartFront(row.cert);
        ASSERT_NE(port, 0);
        Json::Value login = TlsLogin(port);
        login["tlscafile"] = row.strCaFile;
        if (row.pszTlsName) login["tlsname"] = row.pszTlsName;
        ASSERT_EQ(Run(LoginCommand(login)), RC_OK);
        ExpectRefusedAndNamed(port, std::string("TLS handshake failed: certificate verify failed: ") +
                                        row.reason);
        ASSERT_EQ(Run("{\"key\":\"logoutserver\"}"), RC_OK);
    }
}

// "tlsname" is the name verified in place of the address: a certificate that names only
// another host is taken when the login names that host.
TEST_F(GatewayTlsTest, TheNameGivenIsTheNameVerified) {
    SKIP_WITHOUT_NGINX();
    const uint16_t port = StartFront(m_pCerts->WrongName());
    ASSERT_NE(port, 0);
    Json::Value login = TlsLogin(port);
    login["tlsname"] = "other.invalid";
    Json::Value gps(Json::objectValue);
    gps["lat"] = 47.1;
    m_services.Gps().AddPosition("d1", gps);
    LogIn(login);
    EXPECT_EQ(State()["tlsinuse"].asString().rfind("TLSv1.", 0), 0u);
    ExpectBlockingAnswer();
}

// The simulator's gateway itself speaks no TLS: the attempt fails and says so, and not a
// frame goes to it in the clear.
TEST_F(GatewayTlsTest, TlsAskedOfAPlainGatewayFailsAndSaysSo) {
    ASSERT_EQ(Run(LoginCommand(TlsLogin(m_gateway.Port()))), RC_OK);
    ExpectRefusedAndNamed(m_gateway.Port(), "TLS handshake failed: the peer closed the connection");
    EXPECT_TRUE(m_gateway.Frames().empty());
}

// A gateway that takes the connection and never answers the handshake: the attempt ends when
// the connect wait is spent, the handshake's share included.
TEST_F(GatewayTlsTest, UnansweredHandshakeEndsWithTheConnectWait) {
    uint16_t port = 0;
    const int listener = sim::ListenLoopback(0, 4, port);
    ASSERT_GE(listener, 0);
    plat::SetTimeScale(40);
    const uint32_t start = GetTick();
    ASSERT_EQ(Run(LoginCommand(TlsLogin(port))), RC_OK);
    ExpectRefusedAndNamed(port, "TLS handshake failed: no answer within 8 s");
    EXPECT_GE(GetTick() - start, 8000u);
    sim::CloseFd(listener);
}
