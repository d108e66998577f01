/*
 * Runs the HTTP client functions WebRequest, GetRequest and PostRequest against servers on this
 * machine and checks both the bytes sent and what comes back. The WebRequestRaw tests give a
 * server a script of steps, then compare the recorded request text, the response and the captured
 * debug lines. The WebRequestSim tests register answers by method and path and look mainly at
 * decoded results. A script or answer has to be set before the call, since the call returns only
 * when the exchange is over.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/LocalText.h"

#include "common/DebugCapture.h"
#include "common/WebClosedPort.h"
#include "support/Json.h"
#include "web/JsonRequest.h"
#include "web/RawHttpServer.h"
#include "web/SimWebServer.h"
#include "web/UrlEncode.h"
#include "web/WebRequest.h"

namespace {

const uint32_t kWaitMs = 20000;

// These header lines are compared byte for byte, so a header changed in the client has to be
// changed here as well. The order matters too: a JSON GET has kFormType between the two parts,
// while a JSON POST puts its own Content-Type after the tail.
const std::string kAgentLine =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)\r\n";
const std::string kTailLines =
    "Accept: text/html,application/xhtml+xml,*/*\r\n"
    "Connection: close\r\n"
    "Cache-Control: max-age=0\r\n";
const char kFormType[] = "Content-Type: application/x-www-form-urlencoded\r\n";

SWebRequestOption NonBlocking(uint32_t timeoutMs) {
    SWebRequestOption option;
    option.bBlock = false;
    option.dwTimeout = timeoutMs;
    return option;
}

// Cuts the request before line end number `count`. For the lines "GET / HTTP/1.1" and "Host: h"
// and a count of 2, the searches find 14 and then 23, so the text through "Host: h" is returned.
// With fewer line ends the search gives npos, which stops the loop and makes substr return
// everything.
std::string FirstLines(const std::string &request, int count) {
    size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) end = request.find("\r\n", end + 2);
    return request.substr(0, end);
}

class WebRequestRaw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_raw.Start()); }
    std::string Url(const std::string &path) const { return m_raw.BaseUrl() + path; }
    std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(m_raw.Port()) + "\r\n"; }

    CRawHttpServer m_raw;
    DebugCapture m_capture;
};

}  // namespace

TEST_F(WebRequestRaw, JsonGetSendsTheWorkedExampleByteForByte) {
    m_raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\n\r\n{}"));
    Json::Value answer;
    ASSERT_EQ(GetRequest(Url("/video/dates/T1?starttime=a&endtime=b").c_str(), answer, nullptr, 0), 0);
    ASSERT_EQ(m_raw.Requests().size(), 1u);
    EXPECT_EQ(m_raw.Requests()[0], "GET /video/dates/T1?starttime=a&endtime=b HTTP/1.1\r\n" +
                                       HostLine() + kAgentLine + kFormType + kTailLines + "\r\n");
}

TEST_F(WebRequestRaw, JsonPostSendsTheWorkedExampleWithItsZeroByte) {
    m_raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\n\r\n{}"));
    const std::string body = R"({"key":"k","ter_array":["T1"],"starttime":"a","endtime":"b"})";
    Json::Value answer;
    ASSERT_EQ(PostRequest(Url("/video/exist/param").c_str(), body, answer, nullptr, true), 0);
    ASSERT_EQ(m_raw.Requests().size(), 1u);
    std::string expected = "POST /video/exist/param HTTP/1.1\r\n" + HostLine() + kAgentLine +
                           kTailLines + "Content-Type: application/json;\r\n" +
                           "Content-Length: " + std::to_string(body.size() + 1) + "\r\n\r\n" + body;
    // Appended as a char, because a string literal holding just a zero would add nothing.
    // std::string compares by length, so the zero takes part in the comparison, and Content-Length
    // above counts it.
    expected += '\0';
    EXPECT_EQ(m_raw.Requests()[0], expected);
}

TEST_F(WebRequestRaw, UrlFormsGiveRequestLineAndHostWithPort) {
    const std::string port = std::to_string(m_raw.Port());
    // An empty path becomes "/", and the colon in "/p:1" is not taken for a port. The accented
    // letter goes in as local text and must leave as UTF-8, percent-encoded byte by byte, while ?,
    // = and / keep their meaning.
    struct Case {
        std::string url, requestLine, host;
    } cases[] = {
        {Url("/a/b?x=1"), "GET /a/b?x=1 HTTP/1.1", "127.0.0.1:" + port},
        {Url(""), "GET / HTTP/1.1", "127.0.0.1:" + port},
        {Url("/"), "GET / HTTP/1.1", "127.0.0.1:" + port},
        {"http://localhost:" + port + "/p:1", "GET /p:1 HTTP/1.1", "localhost:" + port},
        {Url("/a b/" LOCAL_E_ACUTE "?q=x y"), "GET /a%20b/%C3%A9?q=x%20y HTTP/1.1", "127.0.0.1:" + port},
    };
    m_raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\n\r\n"));
    size_t count = 0;
    for (const Case &c : cases) {
        std::string response;
        // Default options: a blocking socket with no time-outs.
        EXPECT_TRUE(WebRequest(c.url.c_str(), response, SWebRequestOption())) << c.url;
        // Waits until this case's request is recorded, so that back() is not the one before.
        ASSERT_TRUE(m_raw.WaitForRequests(++count, kWaitMs));
        EXPECT_EQ(FirstLines(m_raw.Requests().back(), 2), c.requestLine + "\r\nHost: " + c.host)
            << c.url;
    }
}

TEST_F(WebRequestRaw, OnlyLowerCaseHttpIsAccepted) {
    const std::string rest = "127.0.0.1:" + std::to_string(m_raw.Port()) + "/";
    // Both are turned down before anything is sent: response keeps its old text, and the server
    // has seen no request at the end.
    for (const std::string &url : {"HTTP://" + rest, "HTTPS://" + rest}) {
        m_capture.Clear();
        std::string response = "kept";
        EXPECT_FALSE(WebRequest(url.c_str(), response, NonBlocking(1000))) << url;
        EXPECT_EQ(response, "kept");
        EXPECT_EQ(m_capture.Lines(),
                  std::vector<std::string>{"\nTarvo - WebRequest parse url error, need http://\n\n"});
    }
    std::string response;
    EXPECT_FALSE(WebRequest(nullptr, response, NonBlocking(1000)));
    EXPECT_TRUE(m_raw.Requests().empty());
}

TEST_F(WebRequestRaw, ChunkedAnswerCutInItsSecondChunkKeepsTheFirst) {
    // The second chunk announces 9 bytes and only 3 come. The call still reports success, with the
    // whole first chunk and without "wor".
    m_raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "5\r\nhello\r\n9\r\nwor"));
    std::string body;
    EXPECT_EQ(GetRequest(Url("/c").c_str(), body, nullptr, 5), 0);
    EXPECT_EQ(body, "hello");
}

TEST_F(WebRequestRaw, TimeoutZeroEndsAtTheFirstWouldBlockOnReceive) {
    m_raw.SetScript({SRawStep::ReadRequest(), SRawStep::Stall(60000)});
    std::string response = "kept";
    EXPECT_FALSE(WebRequest(Url("/").c_str(), response, NonBlocking(0)));
    // Once connected, a failed receive leaves response empty; a bad URL or a failed connection
    // leaves it as it was.
    EXPECT_EQ(response, "");
    auto lines = m_capture.Matching("WebRequest recv timeout! timeout=0 err= ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" recv = -1\n"), std::string::npos);
    EXPECT_FALSE(m_capture.Contains("get data"));
}

TEST_F(WebRequestRaw, TimeoutZeroEndsAtTheFirstWouldBlockOnSend) {
    // Nobody reads, so a large request fills the socket buffers and sending would block.
    m_raw.SetScript({SRawStep::Stall(60000)});
    const std::string body(32 << 20, 'b');
    struct Case {
        uint32_t nBodyLen;  // the body's length: sent on its own; 0: it rides with the header
        const char *line;
    } cases[] = {{uint32_t(body.size()), "WebRequest send timeout!err="},
                 {0, "WebRequest send failed! TIMEOUT err="}};
    for (const Case &c : cases) {
        m_capture.Clear();
        SWebRequestOption option = NonBlocking(0);
        option.bPost = true;
        option.pszBody = body.c_str();
        option.nBodyLen = c.nBodyLen;
        std::string response;
        EXPECT_FALSE(WebRequest(Url("/big").c_str(), response, option));
        // The two send paths log different texts, so finding this one proves that the intended
        // path ran.
        EXPECT_EQ(m_capture.Matching(c.line).size(), 1u) << c.line;
    }
}

TEST_F(WebRequestRaw, ReceiveTimeoutAfterSomeDataReturnsThePartialAnswer) {
    const std::string partial = "HTTP/1.1 200 OK\r\n\r\n{\"a\"";
    m_raw.SetScript({SRawStep::ReadRequest(), SRawStep::Send(partial), SRawStep::Stall(60000)});
    std::string response;
    // A time-out counts as success once some data has come, even though the JSON here breaks off
    // in the middle. response holds the raw answer, header included, so a caller has to judge
    // completeness itself.
    EXPECT_TRUE(WebRequest(Url("/").c_str(), response, NonBlocking(1500)));
    EXPECT_EQ(response, partial);
    EXPECT_EQ(m_capture.Matching("WebRequest recv timeout! timeout=1500 err= ").size(), 1u);
    EXPECT_TRUE(m_capture.Contains("\nTarvo - WebRequest get data ,and recv ret = -1 over?\n"));
}

TEST_F(WebRequestRaw, ServerClosingWithoutAnswerGivesTheMarkerLine) {
    m_raw.SetScript({SRawStep::ReadRequest()});
    // The connection ends without a byte of answer, and blocking and non-blocking sockets must
    // report it alike. Comparing all captured lines also shows that no time-out was logged.
    for (bool block : {true, false}) {
        m_capture.Clear();
        SWebRequestOption option = NonBlocking(5000);
        option.bBlock = block;
        std::string response = "kept";
        EXPECT_FALSE(WebRequest(Url("/").c_str(), response, option));
        EXPECT_EQ(response, "");
        EXPECT_EQ(m_capture.Lines(), std::vector<std::string>{"\nTarvo - WebRequest recv no data!\n"});
    }
}

TEST(WebRequestConnect, RefusedAndUnresolvableServersFail) {
    WebClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    DebugCapture capture;
    std::string response = "kept";
    SWebRequestOption blocking;
    EXPECT_FALSE(WebRequest((closed.BaseUrl() + "/").c_str(), response, blocking));
    EXPECT_EQ(capture.Matching("WebRequest connect server failed! err=").size(), 1u);
    EXPECT_FALSE(WebRequest((closed.BaseUrl() + "/").c_str(), response, NonBlocking(1000)));
    EXPECT_EQ(response, "kept");

    capture.Clear();
    // The .invalid top-level domain is reserved and never resolves. The name look-up logs its own
    // line first and the failed connection a second.
    EXPECT_FALSE(WebRequest("http://no-such-host.invalid:80/", response, NonBlocking(1000)));
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\nTarvo - GetRealIP can't parse domain  no-such-host.invalid\n");
    EXPECT_NE(lines[1].find("WebRequest connect server failed!err="), std::string::npos);
}

namespace {

class WebRequestSim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.Start()); }
    std::string Url(const std::string &path) const { return m_sim.BaseUrl() + path; }

    CSimWebServer m_sim;
};

}  // namespace

TEST_F(WebRequestSim, ChunkedAnswerIsJoined) {
    SSimWebAnswer answer;
    answer.chunks = {"{\"a\":", "[1,2]", "}"};
    m_sim.SetAnswer("GET", "/chunked", answer);
    std::string body;
    EXPECT_EQ(GetRequest(Url("/chunked").c_str(), body, nullptr, 5), 0);
    EXPECT_EQ(body, "{\"a\":[1,2]}");
}

TEST_F(WebRequestSim, Utf8AnswersArriveAsLocalText) {
    SSimWebAnswer plain;
    plain.strContentType = "application/json; charset=utf-8";
    plain.strBody = "{\"name\":\"caf\xC3\xA9\"}";
    m_sim.SetAnswer("GET", "/plain", plain);
    SSimWebAnswer chunked = plain;
    // Converting each chunk by itself would meet half a character twice, so the chunks must be
    // joined before the UTF-8 becomes local text.
    chunked.chunks = {"{\"name\":\"caf\xC3", "\xA9\"}"};  // a character split between chunks
    m_sim.SetAnswer("GET", "/chunked", chunked);
    for (const char *path : {"/plain", "/chunked"}) {
        Json::Value answer;
        ASSERT_EQ(GetRequest(Url(path).c_str(), answer, nullptr, 5), 0) << path;
        EXPECT_EQ(answer["name"], "caf" LOCAL_E_ACUTE) << path;
    }
}

// A value encoded as a component stays one value: no added parameter, segment or fragment.
TEST_F(WebRequestSim, EncodedComponentsCannotChangeTheUrl) {
    // The last value already looks encoded. Its percent signs must be escaped as well, or the
    // server's one decoding would turn it into "/&".
    for (const std::string value : {"&x=1", "#", "/", "%", "a/../b?c=d#e&key=z", "%2F%26"}) {
        std::string url = Url("/video/dates/" + UrlEncodeComponent(value) + "?starttime=" +
                              UrlEncodeComponent(value) + "&key=k");
        Json::Value answer;
        ASSERT_EQ(GetRequest(url.c_str(), answer, nullptr, 5), 0) << value;
        SSimWebRequest seen = m_sim.Requests().back();
        // strTarget is the target as sent, escapes and all; strPath below is decoded and has to
        // equal the value again.
        std::string rawPath = seen.strTarget.substr(0, seen.strTarget.find('?'));
        EXPECT_EQ(rawPath, "/video/dates/" + UrlEncodeComponent(value)) << value;
        EXPECT_EQ(seen.strPath, "/video/dates/" + value) << value;
        // Just starttime and key: an unescaped "&x=1" would have added a third parameter.
        ASSERT_EQ(seen.params.size(), 2u) << value;
        EXPECT_EQ(seen.params.find("starttime")->second, value);
        EXPECT_EQ(seen.params.find("key")->second, "k");
    }
}

TEST_F(WebRequestSim, ManyThreadsAtOnce) {
    m_sim.SetService("GET", "/echo", [](const SSimWebRequest &request) {
        SSimWebAnswer answer;
        answer.strBody = "{\"n\":\"" + request.params.find("n")->second + "\"}";
        return answer;
    });
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // No two requests share a number, since i stays below 100: t = 3 and i = 2 give
                // 302. An answer handed to the wrong thread therefore does not count as good.
                std::string n = std::to_string(t * 100 + i);
                Json::Value answer;
                if (GetRequest(Url("/echo?n=" + n).c_str(), answer, nullptr, 10) == 0 &&
                    answer["n"] == n)
                    ++good;
            }
        });
    // The threads use good and the fixture by reference, so they must end before the count is read
    // and the test returns.
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(good.load(), 40);
}
