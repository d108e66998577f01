/*
 * Tests how the session finds its services over HTTP. QueryBalanceServer loads an address table
 * from the balance server, then asks the data service named in that table for a web key;
 * GetServiceAddress later reads hosts and ports out of the stored table. The fixture points the
 * login address at a simulated web server, whose table leads on to the gateway simulator. A test
 * changes the answers, options or credentials, runs the query, and checks the table, key, login
 * status and log lines. Tests that expect notices must start the callback thread first.
 */
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "common/SessionOptionsKit.h"
#include "common/SessionSimFixture.h"
#include "common/WebClosedPort.h"
#include "support/Json.h"
#include "web/RawHttpServer.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimWebServer.h"

namespace {

const char kUser[] = "dispatch";
const char kPassword[] = "Tr0ub4dor-3";
const char kBalanceTarget[] = "/serversforclient/BalanceServer.ashx?did=bbb";

// Text that does not parse marks the test failed but does not stop it; the caller goes on with
// whatever value is left.
Json::Value Parse(const std::string &text) {
    Json::Value value;
    EXPECT_TRUE(ParseJson(text, value)) << text;
    return value;
}

// Takes JSON values instead of a text and a number, so that a test can also build a malformed
// entry, such as 42 for "ip" and "80" for "port".
Json::Value Address(const Json::Value &ip, const Json::Value &port) {
    Json::Value address(Json::objectValue);
    address["ip"] = ip;
    address["port"] = port;
    return address;
}

// A named case and what it changes before it runs.
struct SArrangedCase {
    const char *pszName;
    std::function<void()> arrange;
};

// The session against the simulator's web side: its balance server at the login address, its
// data service accepting kUser with kPassword.
class DiscoveryTest : public SessionSimFixture {
protected:
    // The order matters: the balance service is given the gateway's port, so the base fixture is
    // set up first, and the web server must be running before its port goes into the login
    // options.
    void SetUp() override {
        SessionSimFixture::SetUp();
        ASSERT_TRUE(m_web.Start());
        m_pBalance.reset(new CSimBalanceService(m_web, m_gateway.Port()));
        m_pKeys.reset(new CSimKeyService(m_web));
        m_pKeys->AddUser(kUser, kPassword);
        ChangeOptions(m_session, [&](SSessionOptions &options) {
            options.m_strLoginIP = "127.0.0.1";
            options.m_nLoginPort = m_web.Port();
        });
        SetCredentials(m_session, kUser, kPassword);
    }

    // The web server stops last, so it is still there while the base fixture takes its own parts
    // down.
    void TearDown() override {
        SessionSimFixture::TearDown();
        m_web.Stop();
    }

    // The callback thread, for the notices; no connection attempt is made.
    void StartCallbacks() {
        // Must come before Start, or the session could begin a connection attempt before it is
        // switched off.
        m_session.SetConnectEnabled(false);
        m_session.Start();
        ASSERT_TRUE(m_recorder.WaitFor(CB_THREAD_START));
    }

    // Answers the path with this status and body from now on.
    void Serve(const char *path, int status, const char *body) {
        SSimWebAnswer answer;
        answer.nStatus = status;
        answer.strBody = body;
        m_web.SetAnswer("GET", path, answer);
    }

    // Compares the path without its query, so a key request is found whatever credentials it
    // carries.
    std::vector<SSimWebRequest> RequestsTo(const std::string &path) {
        std::vector<SSimWebRequest> found;
        for (const SSimWebRequest &request : m_web.Requests())
            if (request.strPath == path) found.push_back(request);
        return found;
    }

    // Every debug line and every log file of this session, as one text.
    std::string EverythingLogged() {
        std::string all;
        for (const std::string &line : m_capture.Lines()) all += line;
        for (const std::string &file : FilesIn(GetLogFolder())) all += ReadTextFile(file);
        return all;
    }

    // An empty text is found at position 0 of any log, so an empty secret would fail below with a
    // misleading message. The first check names the real cause, for example a key that was never
    // fetched.
    void ExpectNotLogged(const std::string &secret) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(EverythingLogged().find(secret), std::string::npos);
    }

    CSimWebServer m_web;
    // Both services are built on m_web. Members are destroyed in reverse order, so declaring them
    // after it makes them go first.
    std::unique_ptr<CSimBalanceService> m_pBalance;
    std::unique_ptr<CSimKeyService> m_pKeys;
};

}  // namespace

// The whole path with nothing going wrong: exactly two requests, balance server first and data
// service second, because the second address comes from the first answer. Connecting to the
// address found for the client gate then proves that it is the gateway's.
TEST_F(DiscoveryTest, LoadsTheTableFetchesTheKeyAndFindsTheGateway) {
    ASSERT_TRUE(m_session.QueryBalanceServer());

    const std::vector<SSimWebRequest> requests = m_web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].strTarget, kBalanceTarget);
    EXPECT_EQ(requests[1].strTarget,
              std::string("/key?username=") + kUser + "&password=" + kPassword);
    // The key request alone goes without the form content type.
    EXPECT_EQ(requests[0].headers.count("Content-Type"), 1u);
    EXPECT_EQ(requests[1].headers.count("Content-Type"), 0u);
    EXPECT_EQ(m_session.GetAddrTable(), m_pBalance->Table());
    ASSERT_EQ(m_pKeys->Keys().size(), 1u);
    EXPECT_EQ(m_session.GetWebKey(), m_pKeys->Keys()[0]);
    EXPECT_TRUE(m_capture.Contains("Init query web key success:"));

    std::string host;
    uint16_t port = 0;
    ASSERT_TRUE(m_session.GetServiceAddress(CTarvo::SERVICE_CLIENTGATE, host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, m_gateway.Port());
    EXPECT_TRUE(m_session.ConnectTo(host, port));
    EXPECT_TRUE(m_gateway.WaitForConnections(1));

    // The password travelled in the request's query string, so a log line with the full URL would
    // give it away.
    ExpectNotLogged(kPassword);
    ExpectNotLogged(m_session.GetWebKey());
}

// A login address that would change the balance URL is asked nothing: no request is sent.
TEST_F(DiscoveryTest, LoginAddressThatIsNoHostAsksNothing) {
    for (const char *bad : {"127.0.0.1/x?y=", "127.0.0.1#", "[::1]", "u@127.0.0.1"}) {
        SCOPED_TRACE(bad);
        ChangeOptions(m_session, [&](SSessionOptions &options) { options.m_strLoginIP = bad; });
        // The four cases log the same message apart from its end, so each starts with an empty
        // capture.
        m_capture.Clear();
        EXPECT_FALSE(m_session.QueryBalanceServer());
        EXPECT_TRUE(m_capture.Contains(std::string("Balance server address is no host name or "
                                                   "address:") + bad));
    }
    EXPECT_TRUE(m_web.Requests().empty());
}

TEST_F(DiscoveryTest, ServiceLookupReadsTheTableAsTheServicesGiveIt) {
    Json::Value table(Json::objectValue);
    table["search"] = Address("10.0.0.1", 1000);
    // The data service stays the simulator's, so that the query succeeds.
    table["addrdata"] = Address("127.0.0.1", m_web.Port());
    table["clientgate"] = Address("0.0.0.0", 7000);
    table["msg"] = Address(42, "80");
    table["ads"] = Json::Value(Json::objectValue);
    // The port does not fit 16 bits: 70000 - 65536 = 4464, which the lookup is expected to give.
    table["evidence"] = Address("host.example", 70000);
    table["wcms"] = Address("10.0.0.6:81/other?x=", 81);
    table["remoteset"] = "10.0.0.7:1006";
    m_pBalance->SetTable(table);
    ASSERT_TRUE(m_session.QueryBalanceServer());

    // The result tells only whether the type is one of 1 to 8, not whether its entry is usable. A
    // bad entry is still found, with an empty host and port 0 for the parts that cannot be read;
    // type 6 loses its host but keeps port 81. Types 0 and 9 are not found.
    struct SCase {
        uint32_t type;
        bool bFound;
        std::string strHost;
        uint16_t nPort;
    } const cases[] = {
        {0, false, "untouched", 1},
        {1, true, "10.0.0.1", 1000},
        {2, true, "127.0.0.1", m_web.Port()},
        {3, true, "", 0},                 // "ip" not a text, "port" not an integer
        {4, true, "", 0},                 // neither member
        {5, true, "host.example", 4464},  // the low 16 bits of the port
        {6, true, "", 81},                // not a plain host: it would change the URL
        {7, true, "", 0},                 // not an object
        {8, true, "127.0.0.1", 7000},     // "0.0.0.0": the host of the balance server
        {9, false, "untouched", 1},
    };
    for (const SCase &c : cases) {
        // Preset to values no entry has, to show that a type that is not found leaves both outputs
        // alone.
        std::string host = "untouched";
        uint16_t port = 1;
        EXPECT_EQ(m_session.GetServiceAddress(c.type, host, port), c.bFound) << c.type;
        EXPECT_EQ(host, c.strHost) << c.type;
        EXPECT_EQ(port, c.nPort) << c.type;
    }
}

// The stored table is replaced only by a JSON object. The number of keys handed out tells how far
// a query got: 1 after the first, 2 after the array, and still 2 at the end, because the failing
// cases stop before the key request.
TEST_F(DiscoveryTest, AnswersThatAreNoTableKeepTheOldOne) {
    ASSERT_TRUE(m_session.QueryBalanceServer());
    const Json::Value loaded = m_session.GetAddrTable();
    ASSERT_TRUE(loaded.isObject());

    // An array is JSON but no table: the query goes on to the key with the old table.
    m_pBalance->SetTable(Parse("[{\"clientgate\":{\"ip\":\"10.1.1.1\",\"port\":1}}]"));
    EXPECT_TRUE(m_session.QueryBalanceServer());
    EXPECT_EQ(m_session.GetAddrTable(), loaded);
    EXPECT_EQ(m_pKeys->Keys().size(), 2u);

    WebClosedPort closed;
    // Named by the line each failure logs.
    const SArrangedCase cases[] = {
        {"Balance parse result failed!not json", [&] { Serve(kSimBalancePath, 200, "not json"); }},
        {"Read chunk failed!", [&] { Serve(kSimBalancePath, 500, "{}"); }},
        {"Balance server connect failed!",
         [&] {
             ChangeOptions(m_session,
                           [&](SSessionOptions &options) { options.m_nLoginPort = closed.Port(); });
         }},
    };
    // Each change stays in force for the cases after it. That does no harm here: the status 500
    // answer replaces the bad text, and the last case moves the session to another port
    // altogether. The log lines looked for differ, so an earlier case cannot satisfy a later one.
    for (const SArrangedCase &c : cases) {
        c.arrange();
        EXPECT_FALSE(m_session.QueryBalanceServer()) << c.pszName;
        EXPECT_TRUE(m_capture.Contains(c.pszName)) << c.pszName;
        EXPECT_EQ(m_session.GetAddrTable(), loaded) << c.pszName;
    }
    EXPECT_EQ(m_pKeys->Keys().size(), 2u);
}

// With SDK type 1 the key is optional. Empty credentials send no key request at all; a wrong
// password sends one, its refusal is logged, and the query still succeeds.
TEST_F(DiscoveryTest, SdkTypeOneNeedsNoKey) {
    ChangeOptions(m_session, [](SSessionOptions &options) { options.m_nSdkType = 1; });
    SetCredentials(m_session, "", "");
    ASSERT_TRUE(m_session.QueryBalanceServer());
    EXPECT_TRUE(RequestsTo(kSimKeyPath).empty());
    EXPECT_TRUE(m_session.GetAddrTable().isObject());

    // With a user, a refusal does not count either: nothing is marked or posted.
    StartCallbacks();
    SetCredentials(m_session, kUser, "wrong");
    // Set by hand so that a wrongly recorded refusal would show as a change of status.
    m_session.SetLoginStatus(LOGIN_REQUESTED);
    EXPECT_TRUE(m_session.QueryBalanceServer());
    EXPECT_EQ(RequestsTo(kSimKeyPath).size(), 1u);
    EXPECT_TRUE(m_capture.Contains("login web query failed:2"));
    EXPECT_EQ(m_session.GetLoginStatus(), LOGIN_REQUESTED);
    EXPECT_TRUE(m_session.GetWebKey().empty());
    // Calls come in order: once the marker is through, a kind 3 would have been too.
    const int32_t kMarker = 99;
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), kMarker, nullptr, 0);
    ASSERT_TRUE(m_recorder.WaitFor(kMarker));
    EXPECT_EQ(m_recorder.Count(CB_LOGIN_FAILED), 0u);
}

// A refusal with 2 is passed on as 2, while 7 stands for the other codes and is posted as 3. The
// session itself keeps the number it was served, so its stored answer and the posted one may
// differ in "errorcode" alone.
TEST_F(DiscoveryTest, KeyRefusalsMarkTheLoginRefusedAndPostKindThree) {
    StartCallbacks();
    struct SCase {
        int32_t nServed;
        int32_t nPosted;
    } const cases[] = {{2, 2}, {7, 3}};
    for (const SCase &c : cases) {
        m_pKeys->SetRefusal(c.nServed);
        // The case before left the status at LOGIN_REFUSED; without this reset the second case
        // would pass without marking anything.
        m_session.SetLoginStatus(LOGIN_REQUESTED);
        // The recorder keeps the calls of earlier cases, so the wait below has to ask for one more
        // than there are now.
        const size_t before = m_recorder.Count(CB_LOGIN_FAILED);
        EXPECT_FALSE(m_session.QueryBalanceServer()) << c.nServed;
        EXPECT_TRUE(m_capture.Contains("login web query failed:" + std::to_string(c.nServed)));
        EXPECT_TRUE(m_capture.Contains("GetQueryKey failed!"));
        EXPECT_EQ(m_session.GetLoginStatus(), LOGIN_REFUSED);
        // Kept as the service sent it; the application is told 2 or 3.
        EXPECT_EQ(m_session.GetLoginAnswer()["errorcode"], c.nServed);
        ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_FAILED, before + 1));
        const SessionRecorder::Call posted = m_recorder.Calls().back();
        ASSERT_EQ(posted.kind, CB_LOGIN_FAILED);
        ASSERT_FALSE(posted.data.empty());
        // The posted length counts the terminating zero: a text of n characters is delivered with
        // length n + 1.
        EXPECT_EQ(posted.data.back(), '\0');
        EXPECT_EQ(size_t(posted.length), posted.data.size());
        Json::Value expected = m_session.GetLoginAnswer();
        expected["errorcode"] = c.nPosted;
        EXPECT_EQ(Parse(posted.data.c_str()), expected);
    }
    EXPECT_TRUE(m_session.GetWebKey().empty());
}

// The user name holds "&role=admin", which would become a parameter of its own if it were sent
// unescaped. The service must see exactly two parameters, decoded back to the original texts.
TEST_F(DiscoveryTest, CredentialsTravelAsQueryComponents) {
    const std::string user = "ops&role=admin x";
    const std::string password = "p&w=d?#%+/ ;";
    m_pKeys->AddUser(user, password);
    SetCredentials(m_session, user, password);
    ASSERT_TRUE(m_session.QueryBalanceServer());

    const std::vector<SSimWebRequest> keyRequests = RequestsTo(kSimKeyPath);
    ASSERT_EQ(keyRequests.size(), 1u);
    const SSimWebRequest &request = keyRequests[0];
    // A space must become %20 and a real plus sign %2B, so the two cannot be confused whichever
    // way the service reads "+".
    EXPECT_EQ(request.strTarget,
              "/key?username=ops%26role%3Dadmin%20x&password=p%26w%3Dd%3F%23%25%2B%2F%20%3B");
    ASSERT_EQ(request.params.size(), 2u);
    EXPECT_EQ(request.params.find("username")->second, user);
    EXPECT_EQ(request.params.find("password")->second, password);
    ASSERT_EQ(m_pKeys->Keys().size(), 1u);
    EXPECT_EQ(m_session.GetWebKey(), m_pKeys->Keys()[0]);

    m_session.Stop();
    ExpectNotLogged(password);
    // The escaped form is as revealing as the plain one. Only its beginning is looked for, so a
    // shortened URL in the log would be caught too.
    ExpectNotLogged("p%26w%3Dd");
    ExpectNotLogged(m_pKeys->Keys()[0]);
}

// Calls the key step directly, after one good query has left a key and a table. Failures that are
// not refusals must neither drop that key nor mark the login as refused.
TEST_F(DiscoveryTest, KeyStepFailuresLeaveKeyAndLoginStatusAlone) {
    ASSERT_TRUE(m_session.QueryBalanceServer());
    const std::string key = m_session.GetWebKey();
    m_session.SetLoginStatus(LOGIN_REQUESTED);

    WebClosedPort closed;
    // A copy that the last two cases change in turn: first the data service moves to a closed
    // port, then its entry is removed.
    Json::Value table = m_pBalance->Table();
    std::atomic<bool> stop{false};
    const SArrangedCase cases[] = {
        {"no data", [&] { Serve(kSimKeyPath, 200, "{\"errorcode\":0}"); }},
        {"data not a text", [&] { Serve(kSimKeyPath, 200, "{\"errorcode\":0,\"data\":12}"); }},
        {"not json", [&] { Serve(kSimKeyPath, 200, "key"); }},
        {"stop flag set", [&] { stop = true; }},
        {"data service unreachable",
         [&] {
             // The flag is still set from the case before. Left so, it could end the key step
             // before the closed port was tried.
             stop = false;
             table["addrdata"] = Address("127.0.0.1", closed.Port());
             m_pBalance->SetTable(table);
             // The query is run only to load the changed table. It fails in its own key step, but
             // the table it loaded stays, and the direct call after this case reads it.
             ASSERT_FALSE(m_session.QueryBalanceServer());
         }},
        {"no data service",
         [&] {
             table.removeMember("addrdata");
             m_pBalance->SetTable(table);
             ASSERT_FALSE(m_session.QueryBalanceServer());
         }},
    };
    for (const SArrangedCase &c : cases) {
        c.arrange();
        EXPECT_FALSE(m_session.GetQueryKey(&stop)) << c.pszName;
        EXPECT_EQ(m_session.GetWebKey(), key) << c.pszName;
        EXPECT_EQ(m_session.GetLoginStatus(), LOGIN_REQUESTED) << c.pszName;
    }
}

TEST_F(DiscoveryTest, AHostThatIsNoHostGetsNoCredentials) {
    // Left as it is, the host would move the request to another path of that server.
    CRawHttpServer raw;
    ASSERT_TRUE(raw.Start());
    // The answer is a valid key on purpose: had the request been sent, it would show in the
    // server's list and also as a stored web key.
    raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\n\r\n{\"errorcode\":0,\"data\":\"k\"}"));
    Json::Value table = m_pBalance->Table();
    // In front of a port and path, this host would send the request to "/steal" on the raw server,
    // with the rest, credentials included, as its query.
    table["addrdata"] = Address("127.0.0.1:" + std::to_string(raw.Port()) + "/steal?", raw.Port());
    m_pBalance->SetTable(table);
    EXPECT_FALSE(m_session.QueryBalanceServer());
    EXPECT_TRUE(raw.Requests().empty());
    EXPECT_TRUE(m_session.GetWebKey().empty());
}
