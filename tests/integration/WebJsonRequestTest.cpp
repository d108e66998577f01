/*
 * Sends one URL through GetJsonRequest, both GetRequest overloads and PostRequest and compares how
 * they report the same outcome: the first by a bool and an error object, the others by a code. One
 * simulated server answers by method and path, the other plays a script of raw bytes for
 * malformed, chunked or stalled answers. A debug capture runs alongside, so the tests can also
 * check the logged lines and the masking of secrets in them. The stop flag and time-out tests make
 * their calls one by one, because the moment matters there; those that change the process's time
 * scale put it back to 1.
 */
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/WebClosedPort.h"
#include "common/WebStopOnLine.h"
#include "platform/Platform.h"
#include "support/Json.h"
#include "web/JsonRequest.h"
#include "web/RawHttpServer.h"
#include "web/SimWebServer.h"

namespace {

// The longest wait for the raw server to reach its stall.
const uint32_t kWaitMs = 20000;

// A parse failure is recorded but does not end the test; the value is returned in any case.
Json::Value Parse(const std::string &text) {
    Json::Value value;
    EXPECT_TRUE(ParseJson(text, value)) << text;
    return value;
}

// The name of the last member depends on the failure: "errorsource" goes with 208 and 209,
// "errorcontent" with 207. The tests compare the whole object, so a member too many fails as well.
Json::Value ErrorObject(int32_t code, const char *cause, const char *member, const std::string &text) {
    Json::Value error;
    error["errorcode"] = code;
    error["errorcause"] = cause;
    error[member] = text;
    return error;
}

// The options the web queries give GetJsonRequest.
SWebRequestOption QueryOption(const std::atomic<bool> *stop) {
    SWebRequestOption option;
    option.bBlock = false;
    option.dwTimeout = 10000;
    option.pbStop = stop;
    return option;
}

// The outcome of one URL through each of the four request functions.
struct SFourResults {
    // The starting values are no success: a code still at -1 matches none of the codes the tests
    // expect.
    bool bJson = false;
    Json::Value jJsonAnswer, jJsonError;
    int32_t nGetJson = -1;
    Json::Value jGetAnswer;
    int32_t nGetText = -1;
    std::string strText;
    int32_t nPost = -1;
    Json::Value jPostAnswer;
};

// Makes four separate requests in a fixed order and without a stop flag. The type of the second
// argument picks the GetRequest overload: a Json::Value for the parsed answer, a string for the
// plain body.
SFourResults RunAllFour(const std::string &url) {
    SFourResults r;
    r.bJson = GetJsonRequest(url.c_str(), r.jJsonAnswer, r.jJsonError, QueryOption(nullptr));
    r.nGetJson = GetRequest(url.c_str(), r.jGetAnswer, nullptr, 5);
    r.nGetText = GetRequest(url.c_str(), r.strText, nullptr, 5);
    r.nPost = PostRequest(url.c_str(), "{\"q\":1}", r.jPostAnswer, nullptr, false);
    return r;
}

class WebJsonRequest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start());
        ASSERT_TRUE(m_raw.Start());
    }
    void Answer(const std::string &path, int status, const std::string &type, const std::string &body) {
        SSimWebAnswer answer;
        answer.nStatus = status;
        answer.strContentType = type;
        answer.strBody = body;
        // The same answer is set for both methods, since RunAllFour sends three GETs and one POST
        // to the path.
        m_sim.SetAnswer("GET", path, answer);
        m_sim.SetAnswer("POST", path, answer);
    }

    CSimWebServer m_sim;
    CRawHttpServer m_raw;
    DebugCapture m_capture;
};

}  // namespace

TEST_F(WebJsonRequest, NotFoundWithJsonBody) {
    Answer("/nf", 404, "application/json", R"({"errorcode":0,"d":1})");
    const std::string url = m_sim.BaseUrl() + "/nf";
    SFourResults r = RunAllFour(url);
    EXPECT_TRUE(r.bJson);
    EXPECT_EQ(r.jJsonAnswer, Parse(R"({"errorcode":0,"d":1})"));
    EXPECT_TRUE(r.jJsonError.isNull());
    EXPECT_EQ(r.nGetJson, 0);
    EXPECT_EQ(r.jGetAnswer, Parse(R"({"errorcode":0,"d":1})"));
    // The text overload goes by the HTTP status and gives 208 with an empty text, while the three
    // that parse take the body of the 404 as a normal answer. That is why just one status line is
    // logged for the four requests.
    EXPECT_EQ(r.nGetText, 208);
    EXPECT_EQ(r.strText, "");
    EXPECT_EQ(m_capture.Matching("\nTarvo - WebRequest error result:HTTP/1.1 404 ").size(), 1u);
    EXPECT_EQ(r.nPost, 0);
    EXPECT_EQ(r.jPostAnswer, Parse(R"({"errorcode":0,"d":1})"));
}

TEST_F(WebJsonRequest, UnreachableServer) {
    WebClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    const std::string url = closed.BaseUrl() + "/video/dates/T1";
    SFourResults r = RunAllFour(url);
    EXPECT_FALSE(r.bJson);
    // With no answer to quote, the error object names the URL that was asked.
    EXPECT_EQ(r.jJsonError, ErrorObject(208, "request server failed!", "errorsource", url));
    EXPECT_EQ(r.nGetJson, 208);
    EXPECT_EQ(r.nGetText, 208);
    EXPECT_EQ(r.nPost, 208);
}

TEST_F(WebJsonRequest, NoBlankLineAfterTheHeader) {
    // The header's last line ends in a single CRLF, and the empty line that closes an HTTP header
    // never comes. The four calls give 209, and the error object quotes the raw bytes instead of
    // the URL.
    const std::string raw = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    m_raw.SetScript(RawAnswer(raw));
    SFourResults r = RunAllFour(m_raw.BaseUrl() + "/x");
    EXPECT_FALSE(r.bJson);
    EXPECT_EQ(r.jJsonError, ErrorObject(209, "webRequest invalid result", "errorsource", raw));
    EXPECT_EQ(r.nGetJson, 209);
    EXPECT_EQ(r.nGetText, 209);
    EXPECT_EQ(r.nPost, 209);
    EXPECT_EQ(m_capture.Matching("\nTarvo - webRequest invalid result:" + raw + "\n").size(), 4u);
}

// An HTTP/1.1 server may answer chunked, in its own letter case.
TEST_F(WebJsonRequest, ChunkedAnswerIsJoinedByEveryRequestFunction) {
    // The chunks of 9, 6 and 4 bytes are {"key":"a then bc","n and ":1}, so the cuts fall inside a
    // value and right behind a member's name. A size line left in the body would spoil the JSON.
    m_raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\n"
                              "transfer-encoding: chunked\r\n\r\n"
                              "9\r\n{\"key\":\"a\r\n6\r\nbc\",\"n\r\n4\r\n\":1}\r\n0\r\n\r\n"));
    SFourResults r = RunAllFour(m_raw.BaseUrl() + "/chunked");
    const Json::Value joined = Parse(R"({"key":"abc","n":1})");
    EXPECT_TRUE(r.bJson);
    EXPECT_EQ(r.jJsonAnswer, joined);
    EXPECT_EQ(r.nGetJson, 0);
    EXPECT_EQ(r.jGetAnswer["key"], "abc");
    EXPECT_EQ(r.nGetText, 0);
    EXPECT_EQ(r.strText, "{\"key\":\"abc\",\"n\":1}");
    EXPECT_EQ(r.nPost, 0);
    EXPECT_EQ(r.jPostAnswer["key"], "abc");
}

TEST_F(WebJsonRequest, PlainAnswerNamingChunkedInItsBodyIsTakenAsItIs) {
    // In this raw literal \r\n are JSON escapes of two characters each, not line ends. The words
    // stand in the body alone, so a search for the chunked header must stop at the end of the
    // header.
    const std::string body = R"({"note":"Transfer-Encoding: chunked\r\n\r\n"})";
    m_raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body));
    SFourResults r = RunAllFour(m_raw.BaseUrl() + "/plain");
    EXPECT_TRUE(r.bJson);
    EXPECT_EQ(r.jJsonAnswer, Parse(body));
    EXPECT_EQ(r.nGetJson, 0);
    EXPECT_EQ(r.strText, body);
    EXPECT_EQ(r.nPost, 0);
}

TEST_F(WebJsonRequest, BodyThatIsNotJson) {
    Answer("/text", 200, "text/plain", "not json");
    SFourResults r = RunAllFour(m_sim.BaseUrl() + "/text");
    EXPECT_FALSE(r.bJson);
    EXPECT_EQ(r.jJsonError, ErrorObject(207, "Parse json exception!", "errorcontent", "not json"));
    // Where parsing fails, the answer stays null in both functions that are checked for it; the
    // text overload does not parse and returns 0 with the body.
    EXPECT_TRUE(r.jJsonAnswer.isNull());
    EXPECT_EQ(r.nGetJson, 207);
    EXPECT_TRUE(r.jGetAnswer.isNull());
    EXPECT_EQ(r.nGetText, 0);
    EXPECT_EQ(r.strText, "not json");
    EXPECT_EQ(r.nPost, 207);
}

TEST_F(WebJsonRequest, ServiceErrorCodesAndResultLines) {
    Answer("/refused", 200, "application/json", R"({"errorcode":5})");
    const std::string url = m_sim.BaseUrl() + "/refused";
    SFourResults r = RunAllFour(url);
    EXPECT_TRUE(r.bJson);
    // The same refusal comes out in three ways: GetJsonRequest leaves the 5 alone, GetRequest puts
    // 3 in "errorcode" and moves the 5 to "servercode", and PostRequest keeps the 5 and copies it
    // there.
    EXPECT_EQ(r.jJsonAnswer, Parse(R"({"errorcode":5})"));
    EXPECT_EQ(r.jGetAnswer, Parse(R"({"errorcode":3,"servercode":5})"));
    EXPECT_EQ(r.jPostAnswer, Parse(R"({"errorcode":5,"servercode":5})"));
    // The log shows the answer as it was received, without the "servercode" that is added for the
    // caller.
    for (const char *prefix : {"GetJsonRequest ", "Get Request ", "Post Request "})
        EXPECT_TRUE(m_capture.Contains("\nTarvo - " + std::string(prefix) + url +
                                       " result:{\"errorcode\":5}\n"))
            << prefix;
}

// Set while the answer is still coming, the flag ends the exchange: every function fails.
TEST_F(WebJsonRequest, StopFlagAbandonsAnExchangeUnderWay) {
    // The body breaks off after {"a": and the server then stalls, so the exchange cannot finish by
    // itself while the flag is being set.
    m_raw.SetScript({SRawStep::ReadRequest(), SRawStep::Send("HTTP/1.1 200 OK\r\n\r\n{\"a\":"),
                     SRawStep::Stall(120000)});
    const std::string url = m_raw.BaseUrl() + "/slow";
    std::atomic<bool> stop{false};
    std::vector<std::function<int32_t()>> calls = {
        [&] {
            // GetJsonRequest returns a bool, so its code is taken from the error object to compare
            // it like the others.
            Json::Value answer, error;
            bool ok = GetJsonRequest(url.c_str(), answer, error, QueryOption(&stop));
            return ok ? 0 : error["errorcode"].asInt();
        },
        [&] {
            Json::Value answer;
            return GetRequest(url.c_str(), answer, &stop, 60);
        },
        [&] {
            std::string text;
            return GetRequest(url.c_str(), text, &stop, 60);
        },
        [&] {
            Json::Value answer;
            return PostRequest(url.c_str(), "{}", answer, &stop, true);
        },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        // The turn before left the flag set, which would stop this call too early.
        stop = false;
        int32_t result = -1;
        std::thread caller([&] { result = calls[i](); });
        // The stalls add up over the calls, so call 0 waits for the first and call 3 for the
        // fourth. Setting the flag after that proves that the exchange was under way.
        ASSERT_TRUE(m_raw.WaitForStalls(i + 1, kWaitMs));
        stop = true;
        caller.join();
        EXPECT_EQ(result, 208) << "call " << i;
    }
}

// Found set only once a response has come in, the flag turns the result into 3.
TEST_F(WebJsonRequest, StopFlagFoundSetAfterTheExchange) {
    // The scale is set by a free function and not by the fixture, so it has to be put back at the
    // end of the test.
    plat::SetTimeScale(20);
    // The JSON is complete, but the server stalls afterwards, so the client reaches the end of the
    // answer through its receive time-out.
    m_raw.SetScript({SRawStep::ReadRequest(), SRawStep::Send("HTTP/1.1 200 OK\r\n\r\n{\"a\":1}"),
                     SRawStep::Stall(120000)});
    const std::string url = m_raw.BaseUrl() + "/done";
    {
        // The receive time-out after the whole answer is the last point of the exchange.
        WebStopOnLine stop("WebRequest recv timeout!");
        Json::Value answer;
        EXPECT_EQ(GetRequest(url.c_str(), answer, stop.Flag(), 30), 3);
        // The answer is withheld although a whole JSON text had come in.
        EXPECT_TRUE(answer.isNull());
    }
    {
        WebStopOnLine stop("WebRequest recv timeout!");
        std::string text;
        EXPECT_EQ(GetRequest(url.c_str(), text, stop.Flag(), 30), 3);
    }
    {
        WebStopOnLine stop("WebRequest recv timeout!");
        Json::Value answer;
        EXPECT_EQ(PostRequest(url.c_str(), "{}", answer, stop.Flag(), true), 3);
    }
    plat::SetTimeScale(1);
}

TEST_F(WebJsonRequest, GetTimeoutInSecondsWithZeroMeaningThirty) {
    plat::SetTimeScale(100);
    m_raw.SetScript({SRawStep::ReadRequest(), SRawStep::Stall(120000)});
    struct Case {
        int32_t seconds;
        // The text is in milliseconds: 2 gives 2000, while 0 and -4 both fall back to 30000. The
        // blank at its end keeps a longer number from matching.
        const char *line;
    } cases[] = {{0, "timeout=30000 "}, {2, "timeout=2000 "}, {-4, "timeout=30000 "}};
    for (const Case &c : cases) {
        // Cleared because the first and the last case expect the same line; an old one would let
        // the last pass.
        m_capture.Clear();
        std::string text;
        EXPECT_EQ(GetRequest((m_raw.BaseUrl() + "/").c_str(), text, nullptr, c.seconds), 208);
        EXPECT_TRUE(m_capture.Contains("WebRequest recv timeout! " + std::string(c.line)))
            << c.seconds;
    }
    plat::SetTimeScale(1);
}

TEST_F(WebJsonRequest, SecretsNeverReachTheLog) {
    // The user name stays readable in the masked form; the values of password, key and
    // userpassword do not.
    const char kQuery[] = "?username=u&password=PW1&key=KEY1&userpassword=PW2";
    const char kMasked[] = "?username=u&password=***&key=***&userpassword=***";
    Answer("/key", 200, "application/json", R"({"errorcode":0,"data":"SESSIONKEY"})");
    Answer("/gone", 404, "text/html", "no SESSIONKEY here");
    // Without the closing empty line this answer gives 209, whose "errorsource" quotes the raw
    // header. As that holds a session key, the whole text is replaced by ***.
    m_raw.SetScript(RawAnswer("HTTP/1.1 200 OK\r\nX-Key: SESSIONKEY\r\n"));
    WebClosedPort closed;

    SFourResults ok = RunAllFour(m_sim.BaseUrl() + "/key" + kQuery);
    EXPECT_EQ(ok.jGetAnswer["data"], "SESSIONKEY");
    SFourResults gone = RunAllFour(m_sim.BaseUrl() + "/gone" + kQuery);
    EXPECT_EQ(gone.nGetText, 208);
    SFourResults invalid = RunAllFour(m_raw.BaseUrl() + "/key" + kQuery);
    EXPECT_EQ(invalid.nGetJson, 209);
    EXPECT_EQ(invalid.jJsonError["errorsource"], "***");
    // The closing brace is missing, so parsing fails with 207 and "errorcontent" would repeat the
    // session key.
    Answer("/broken", 200, "application/json", R"({"data":"SESSIONKEY")");
    SFourResults broken = RunAllFour(m_sim.BaseUrl() + "/broken" + kQuery);
    EXPECT_EQ(broken.jJsonError["errorcode"], 207);
    EXPECT_EQ(broken.jJsonError["errorcontent"], "***");
    SFourResults unreachable = RunAllFour(closed.BaseUrl() + "/key" + kQuery);
    EXPECT_EQ(unreachable.jJsonError["errorsource"], closed.BaseUrl() + "/key" + kMasked);

    // The result lines counted below come from /key (4), /broken (4) and /gone (3, without the
    // text request, which failed on its status): 4 + 4 + 3 = 11. The runs that ended in 209 and
    // 208 add none.
    auto lines = m_capture.Lines();
    // With no lines at all the search below would pass without having looked at anything.
    EXPECT_FALSE(lines.empty());
    for (const std::string &line : lines)
        for (const char *secret : {"PW1", "PW2", "KEY1", "SESSIONKEY"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Eight answered requests and three that parsed an error page logged a result line.
    EXPECT_EQ(m_capture.Matching(std::string(kMasked) + " result:***\n").size(), 11u);

    // A key alone is masked, and the answer, holding no session key, is shown.
    m_capture.Clear();
    Json::Value answer;
    EXPECT_EQ(GetRequest((m_sim.BaseUrl() + "/key?key=KEY1&b=2").c_str(), answer, nullptr, 5), 0);
    EXPECT_TRUE(m_capture.Contains(m_sim.BaseUrl() + "/key?key=***&b=2 result:{\"errorcode\":0"));
}
