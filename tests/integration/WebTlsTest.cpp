// The web side over HTTPS: nginx presents a throw-away CA's certificate in front of the
// simulator's web server; the balance server, the data service and the query services are
// asked through it, and each refusal of a certificate is named where the failure shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/CommandSimFixture.h"
#include "common/NginxTlsFront.h"
#include "common/TestCertificates.h"
#include "common/TestFiles.h"
#include "support/Json.h"
#include "web/SimBalanceService.h"
#include "web/SimJsonAnswer.h"
#include "web/SimKeyService.h"
#include "web/SimQueryServices.h"
#include "web/SimWebServer.h"

namespace {

const char kTerminal[] = "BUS-101";

// Puts the web side behind TLS: the balance, key and query services all answer from m_web over
// plain HTTP, and nginx in m_pFront takes HTTPS and passes it on. SetUp starts no nginx; a test
// calls Front with the certificate it wants, and only then can it use HttpsLogin.
class WebTlsTest : public CommandSimFixture {
protected:
    void SetUp() override {
        // Comes first, so that a skipped test leaves m_pCerts null, which is what TearDown goes
        // by.
        SKIP_WITHOUT_NGINX();
        CommandSimFixture::SetUp();
        ASSERT_TRUE(m_web.Start());
        m_strCertFolder = MakeFreshFolder("web-tls-").string();
        m_pCerts.reset(new CTestCertificates(m_strCertFolder));
        m_pBalance.reset(new CSimBalanceService(m_web, m_gateway.Port()));
        m_pKeys.reset(new CSimKeyService(m_web));
        m_pKeys->AddUser(kUser, kPassword);
        m_pQueries.reset(new CSimQueryServices(m_web, *m_pKeys));
        m_pQueries->SetRecords(kTerminal, JsonOf(R"({"video": [{"date": "2024-05-02",
                                                                "filetype": 1}]})"));
    }

    void TearDown() override {
        if (!m_pCerts) return;  // skipped
        CommandSimFixture::TearDown();
        // nginx goes before the web server it forwards to, and before the folder with the
        // certificate it was started with.
        m_pFront.reset();
        m_web.Stop();
        RemoveFolder(m_strCertFolder);
    }

    // nginx with `cert` in front of the web server; the balance server's table then names
    // nginx's HTTPS port for every web service.
    void Front(const STestCert &cert) {
        // Ends the old nginx first. With the next line alone, the new one would be started while
        // the old one still ran.
        m_pFront.reset();
        m_pFront.reset(new CNginxTlsFront(cert, 0, m_web.Port()));
        ASSERT_TRUE(m_pFront->Running()) << m_pFront->Failure();
        // The port is asked of the running nginx and may differ each time, so the table is written
        // again for each front.
        m_pBalance->SetTable(SimServiceTable("127.0.0.1", m_pFront->HttpsPort(), m_gateway.Port()));
    }

    // "loginserver" through the balance server behind nginx, with "webtls".
    std::string HttpsLogin(int block, const std::string &caFile, const std::string &name = "") {
        Json::Value extra(Json::objectValue);
        extra["conntype"] = 1;
        extra["svrport"] = m_pFront->HttpsPort();
        extra["webtls"] = 1;
        extra["tlscafile"] = caFile;
        if (!name.empty()) extra["tlsname"] = name;
        extra["block"] = block;
        return LoginCommand(extra);
    }

    // "query_recmonth" asked of `host`:`port` over HTTPS ("svrtls"), blocking.
    static Json::Value QueryOwnServer(const std::string &host, uint16_t port, int32_t &code) {
        Json::Value param(Json::objectValue);
        param["terid"] = kTerminal;
        param["starttime"] = "2024-05-01 00:00:00";
        param["endtime"] = "2024-06-30 23:59:59";
        param["svrip"] = host;
        param["svrport"] = port;
        param["svrtls"] = 1;
        param["key"] = "key-of-the-command";
        param["block"] = 1;
        // Zero-filled, so that the parser gets a terminated string even when the command writes
        // nothing.
        std::vector<char> buffer(1 << 16, '\0');
        code = Cmd("query_recmonth", param, nullptr, buffer.data(), uint32_t(buffer.size()));
        Json::Value answer;
        ParseJson(buffer.data(), answer);
        return answer;
    }

    Json::Value SessionState() {
        std::vector<char> buffer(1 << 14, '\0');
        EXPECT_EQ(Run("{\"key\":\"getsessionstate\"}", buffer.data(), uint32_t(buffer.size())),
                  RC_OK);
        return JsonOf(buffer.data());
    }

    // Declared before the services built on it, as members are destroyed in reverse order.
    CSimWebServer m_web;
    std::string m_strCertFolder;
    std::unique_ptr<CTestCertificates> m_pCerts;
    std::unique_ptr<CNginxTlsFront> m_pFront;
    std::unique_ptr<CSimBalanceService> m_pBalance;
    std::unique_ptr<CSimKeyService> m_pKeys;
    std::unique_ptr<CSimQueryServices> m_pQueries;
};

TEST_F(WebTlsTest, DiscoveryKeyAndQueriesGoThroughHttps) {
    Front(m_pCerts->Server());
    ASSERT_EQ(Run(HttpsLogin(1, m_pCerts->CaFile())), RC_OK);
    // The blocking login has already fetched its key, and just one.
    EXPECT_EQ(m_pKeys->Keys().size(), 1u);
    for (const SSimWebRequest &request : m_web.Requests()) {
        // Every request came through nginx, the Host header as the library wrote it.
        const auto host = request.headers.find("Host");
        ASSERT_NE(host, request.headers.end());
        EXPECT_EQ(host->second, "127.0.0.1:" + std::to_string(m_pFront->HttpsPort()));
    }
    EXPECT_TRUE(m_capture.Contains("WebRequest https://127.0.0.1:" +
                                   std::to_string(m_pFront->HttpsPort()) + " over TLSv1.3 "));

    // No "svrip" here: the query finds its server through the balance server's table, which names
    // nginx.
    Json::Value param(Json::objectValue);
    param["terid"] = kTerminal;
    param["starttime"] = "2024-05-01 00:00:00";
    param["endtime"] = "2024-06-30 23:59:59";
    param["block"] = 1;
    std::vector<char> buffer(1 << 16, '\0');
    EXPECT_EQ(Cmd("query_recmonth", param, nullptr, buffer.data(), uint32_t(buffer.size())),
              RC_OK)
        << buffer.data();
    EXPECT_EQ(JsonOf(buffer.data())["data"][0]["date"], "2024-05-02") << buffer.data();
    // The key request's password stays out of every line, as over HTTP.
    EXPECT_EQ(EverythingLogged().find(kPassword), std::string::npos);
}

TEST_F(WebTlsTest, AQueryNamingItsServerAsksHttpsAndTakesAChunkedAnswer) {
    Front(m_pCerts->Server());
    Json::Value extra(Json::objectValue);
    extra["tlscafile"] = m_pCerts->CaFile();
    // A login without "webtls": the query is what goes over HTTPS, checked with the CA file given
    // here.
    LogIn(extra);
    m_pKeys->AddKey("key-of-the-command");
    SSimWebAnswer chunked = SimJsonAnswer(SimServiceResult(
        "data", JsonOf(R"([{"date": "2024-05-07", "filetype": 1}])")));
    const std::string body = chunked.strBody;
    // Cut at 5 and 14, so the pieces joined give the body again. Its date differs from the record
    // in SetUp, which shows that this answer was the one taken.
    chunked.chunks = {body.substr(0, 5), body.substr(5, 9), body.substr(14)};
    m_web.SetAnswer("GET", std::string("/video/dates/") + kTerminal, chunked);
    for (const char *host : {"127.0.0.1", "localhost"}) {
        int32_t code = -1;
        const Json::Value answer = QueryOwnServer(host, m_pFront->HttpsPort(), code);
        EXPECT_EQ(code, RC_OK) << host << " " << WriteCompactJson(answer);
        EXPECT_EQ(answer["data"][0]["date"], "2024-05-07") << host;
    }
}

TEST_F(WebTlsTest, EachRefusedCertificateIsNamedWhereTheFailureShows) {
    // Each case spoils one thing: a good certificate judged by the wrong CA, a right CA with a
    // name that doesn't match, or a certificate past its date.
    struct Case {
        const char *what;
        const STestCert &cert;
        std::string caFile;
        const char *name;  // the balance server's "tlsname", and the query's "svrip"
        const char *reason;
    } cases[] = {
        {"another CA", m_pCerts->Server(), m_pCerts->OtherCaFile(), "127.0.0.1",
         "unable to get local issuer certificate"},
        {"another name", m_pCerts->WrongName(), m_pCerts->CaFile(), "localhost",
         "hostname mismatch"},
        {"expired", m_pCerts->Expired(), m_pCerts->CaFile(), "127.0.0.1",
         "certificate has expired"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Front(c.cert);
        const std::string refusal =
            std::string("TLS handshake failed: certificate verify failed: ") + c.reason;
        // Does not block, so RC_OK means just that the login was taken on. The refusal is polled
        // for below; as the reasons differ, one left from the case before can't pass for it.
        ASSERT_EQ(Run(HttpsLogin(0, c.caFile, c.name)), RC_OK);
        ASSERT_TRUE(Eventually([&] {
            return SessionState()["lasttlsrefusal"].asString() == "balance server: " + refusal;
        })) << WriteCompactJson(SessionState());
        const std::string logged = "WebRequest https://127.0.0.1:" +
                                   std::to_string(m_pFront->HttpsPort()) + " refused: " + refusal;
        EXPECT_TRUE(m_capture.Contains(logged));
        EXPECT_NE(FileText("TarvoLog_ERROR.txt").find(logged), std::string::npos);
        // The login never got as far as being given a key.
        EXPECT_TRUE(m_pKeys->Keys().empty());

        int32_t code = -1;
        // The same refusal reaches a query through its own answer, without the "balance server: "
        // in front.
        const Json::Value answer = QueryOwnServer(c.name, m_pFront->HttpsPort(), code);
        EXPECT_EQ(code, RC_REQUEST_FAILED);
        EXPECT_EQ(answer["errorcode"], RC_REQUEST_FAILED);
        EXPECT_EQ(answer["errorcause"], refusal) << WriteCompactJson(answer);
        // Ends this case's login before Front replaces nginx for the next.
        Run("{\"key\":\"logoutserver\"}");
    }
    // No request got through to the web server.
    EXPECT_TRUE(m_web.Requests().empty());
}

TEST_F(WebTlsTest, HttpsAskedOfAPlainServerFailsAndSaysSo) {
    Json::Value extra(Json::objectValue);
    extra["tlscafile"] = m_pCerts->CaFile();
    LogIn(extra);
    int32_t code = -1;
    // This is the web server's own port, with no nginx in front.
    const Json::Value answer = QueryOwnServer("127.0.0.1", m_web.Port(), code);
    EXPECT_EQ(code, RC_REQUEST_FAILED);
    // The server's plain answer to the greeting is no TLS record.
    const std::string cause = answer["errorcause"].asString();
    EXPECT_EQ(cause, "TLS handshake failed: the peer does not speak TLS (wrong version number)");
    EXPECT_TRUE(m_capture.Contains("WebRequest https://127.0.0.1:" + std::to_string(m_web.Port()) +
                                   " refused: " + cause));
}

}  // namespace
