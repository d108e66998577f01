// Web answers against servers that never stop sending, announce more than any limit, answer
// one byte too much or drip: the limit and the deadline hold, the memory stays near the limit,
// and the query threads end when their deadline passes.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/HostileWebPeer.h"
#include "common/ProcessMemory.h"
#include "common/ProcessThreads.h"
#include "common/TimeBound.h"
#include "common/WebQuerySimFixture.h"
#include "web/JsonRequest.h"

namespace {

const uint32_t kLimit = 1 << 20;
const long long kDeadlineMs = 300;
// Far beyond what the limit and a few copies of the answer need, far below an answer that
// nothing bounds (which fills this within a second on loopback).
const size_t kGrowthAllowanceKb = 32 << 10;
const long long kLateAllowanceMs = TimeBoundMs(100);
// The library's millisecond tick and the test's clock may round a millisecond apart.
const long long kTickSlackMs = 2;

const std::string kTooLarge = "answer larger than 1048576 bytes";
const std::string kLate = "no whole answer within 300 ms";

// One peer's answer and what every request function makes of it.
struct SBoundCase {
    const char *what;
    EHostileAnswer eAnswer;
    size_t nBytes;
    int32_t nCode;
    const std::string *pCause;  // null: the answer is taken
};

const SBoundCase kCases[] = {
    {"endless chunks", HOSTILE_ENDLESS_CHUNKS, 0, RC_REQUEST_FAILED, &kTooLarge},
    {"8 GiB Content-Length", HOSTILE_HUGE_LENGTH, 0, RC_REQUEST_FAILED, &kTooLarge},
    {"plain body one byte over", HOSTILE_PLAIN_SIZED, kLimit + 1, RC_REQUEST_FAILED, &kTooLarge},
    {"Content-Length one byte over", HOSTILE_LENGTH_SIZED, kLimit + 1, RC_REQUEST_FAILED,
     &kTooLarge},
    {"chunks one byte over", HOSTILE_CHUNKED_SIZED, kLimit + 1, RC_REQUEST_FAILED, &kTooLarge},
    {"plain body at the limit", HOSTILE_PLAIN_SIZED, kLimit, RC_OK, nullptr},
    {"Content-Length at the limit", HOSTILE_LENGTH_SIZED, kLimit, RC_OK, nullptr},
    {"chunks at the limit", HOSTILE_CHUNKED_SIZED, kLimit, RC_OK, nullptr},
    {"a drip past the deadline", HOSTILE_DRIP, 0, RC_TIMEOUT, &kLate},
};

SWebBounds Bounds() {
    SWebBounds bounds;
    bounds.nAnswerLimit = kLimit;
    bounds.dwDeadline = uint32_t(kDeadlineMs);
    return bounds;
}

// The three JSON request functions, each giving its code and its answer or error object.
struct SRequestFunction {
    const char *name;
    int32_t (*run)(const std::string &url, Json::Value &result);
};

const SRequestFunction kFunctions[] = {
    {"GetRequest",
     [](const std::string &url, Json::Value &result) {
         return GetRequest(url.c_str(), result, nullptr, 5, Bounds());
     }},
    {"PostRequest",
     [](const std::string &url, Json::Value &result) {
         return PostRequest(url.c_str(), "{\"q\":1}", result, nullptr, true, Bounds());
     }},
    {"GetJsonRequest",
     [](const std::string &url, Json::Value &result) {
         SWebRequestOption option;
         option.bBlock = false;
         option.dwTimeout = 10000;
         option.bounds = Bounds();
         Json::Value error;
         if (GetJsonRequest(url.c_str(), result, error, option)) return int32_t(RC_OK);
         result = error;
         return result["errorcode"].asInt();
     }},
};

}  // namespace

TEST(WebBounds, EachRequestFunctionRefusesWhatPassesItsBounds) {
    CRawHttpServer peer;
    ASSERT_TRUE(peer.Start());
    const std::string url = peer.BaseUrl() + "/q?key=SECRET";
    for (const SBoundCase &c : kCases) {
        SCOPED_TRACE(c.what);
        peer.SetScript(HostileScript(c.eAnswer, c.nBytes));
        const PeakMemoryGrowth growth;
        for (const SRequestFunction &function : kFunctions) {
            SCOPED_TRACE(function.name);
            Json::Value result;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(function.run(url, result), c.nCode);
            if (c.pCause) {
                EXPECT_EQ(result["errorcode"], c.nCode);
                EXPECT_EQ(result["errorcause"], *c.pCause);
                EXPECT_EQ(result["errorsource"], peer.BaseUrl() + "/q?key=***");
            } else {
                // All but the header and the JSON around it.
                EXPECT_GT(result["data"].asString().size(), kLimit - 256);
            }
            if (c.eAnswer == HOSTILE_DRIP) {
                EXPECT_GE(MsSince(start) + kTickSlackMs, kDeadlineMs);
                EXPECT_LE(MsSince(start), kDeadlineMs + kLateAllowanceMs);
            }
        }
        EXPECT_LT(growth.Kb(), kGrowthAllowanceKb);
        // The peer saw the client go: it stopped reading at once, whatever came.
        EXPECT_TRUE(peer.WaitForConnectionsClosed(5000));
    }
    // Only the text form reads no error object: its codes are the same.
    peer.SetScript(HostileScript(HOSTILE_ENDLESS_CHUNKS));
    std::string text;
    EXPECT_EQ(GetRequest(url.c_str(), text, nullptr, 5, Bounds()), RC_REQUEST_FAILED);
    EXPECT_TRUE(text.empty());
}

namespace {

const uint32_t kSessionLimit = 16384;
const std::string kSessionTooLarge = "answer larger than 16384 bytes";
// Over the session's limit, and small enough for the output buffer of a blocking command.
const size_t kMidSizedAnswer = 20000;

// The session's "loginserver" sets a limit of its own; the commands ask the hostile peer.
class WebQueryBoundsTest : public WebQuerySimFixture {
protected:
    WebQueryBoundsTest() { m_jLoginExtra["webanswerlimit"] = kSessionLimit; }
    void SetUp() override {
        WebQuerySimFixture::SetUp();
        ASSERT_TRUE(m_peer.Start());
    }
    void TearDown() override {
        m_peer.Stop();
        WebQuerySimFixture::TearDown();
    }

    // A command's "param" naming the peer: the members the query needs, "timeout" 1.
    Json::Value PeerParam(const std::string &key) const {
        Json::Value param(Json::objectValue);
        param["svrip"] = "127.0.0.1";
        param["svrport"] = m_peer.Port();
        param["timeout"] = 1;
        if (key == "getdevsitetree") {
            param["user"] = "u";
            param["pass"] = "p";
        } else {
            param["terid"] = "T1";
            param["starttime"] = "a";
            param["endtime"] = "b";
        }
        return param;
    }

    CRawHttpServer m_peer;
};

// A GET, a POST, a GetJsonRequest and the device tree's requests.
const char *const kCommands[] = {"query_recmonth", "query_bbmonth", "query_bbdetail",
                                 "getdevsitetree"};

}  // namespace

TEST_F(WebQueryBoundsTest, RefusedAnswersEndTheQueryWithTheirCauseAndTheQueryLimitWins) {
    const struct {
        const char *what;
        EHostileAnswer eAnswer;
        size_t nBytes;
        uint32_t nQueryLimit;  // 0: none, the session's holds
        int32_t nCode;
    } cases[] = {
        {"endless chunks", HOSTILE_ENDLESS_CHUNKS, 0, 0, RC_REQUEST_FAILED},
        {"over the session's limit", HOSTILE_LENGTH_SIZED, kMidSizedAnswer, 0, RC_REQUEST_FAILED},
        {"within the query's own limit", HOSTILE_CHUNKED_SIZED, kMidSizedAnswer, kLimit, RC_OK},
    };
    for (const auto &c : cases) {
        m_peer.SetScript(HostileScript(c.eAnswer, c.nBytes));
        for (const char *key : kCommands) {
            SCOPED_TRACE(std::string(c.what) + ", " + key);
            Json::Value param = PeerParam(key);
            if (c.nQueryLimit) param["webanswerlimit"] = c.nQueryLimit;
            const PeakMemoryGrowth growth;
            const SResult result = Block(key, param);
            EXPECT_EQ(result.nCode, c.nCode);
            EXPECT_EQ(result.jOutput["errorcode"], c.nCode);
            if (c.nCode != RC_OK) {
                EXPECT_EQ(result.jOutput["errorcause"], kSessionTooLarge);
            }
            EXPECT_LT(growth.Kb(), kGrowthAllowanceKb);
        }
    }
}

TEST_F(WebQueryBoundsTest, QueryThreadsEndAtTheirDeadlineWhateverTheServerDrips) {
    m_peer.SetScript(HostileScript(HOSTILE_DRIP));
    const size_t threadsBefore = ThreadsOfProcess();
    std::vector<uint32_t> handles;
    for (const char *key : kCommands) {
        uint32_t handle = 0;
        ASSERT_EQ(Cmd(key, PeerParam(key), &handle), RC_OK) << key;
        handles.push_back(handle);
    }
    // Every deadline, one second after its command, has passed by then.
    const auto issued = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return ThreadsOfProcess() <= threadsBefore; }, 5));
    EXPECT_LE(MsSince(issued), 1000 + kLateAllowanceMs);
    for (uint32_t handle : handles) {
        char out[1024] = "";
        EXPECT_EQ(RunCommand(HandleCommand("getresult", handle), out, sizeof out), RC_TIMEOUT);
        // The sweep's time-out (a code alone) or the request's deadline, whichever came first.
        if (out[0]) {
            EXPECT_EQ(JsonOf(out)["errorcause"].asString().compare(0, 23, "no whole answer within "),
                      0)
                << out;
        }
        EXPECT_EQ(RunCommand(HandleCommand("closehandle", handle)), RC_OK);
    }
}

TEST(WebBounds, DeepNestingAndACutBodyStillGiveAParseErrorAtOnce) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    std::string objects;
    for (int depth = 0; depth < 5000; ++depth) objects += "{\"a\":";
    objects += "1" + std::string(5000, '}');
    const struct {
        const char *what;
        std::vector<SRawStep> script;
    } cases[] = {
        {"200 000 nested arrays", RawAnswer(head + std::string(200000, '['))},
        {"5 000 nested objects", RawAnswer(head + objects)},
        // The request read first, so that the close ends the body rather than resetting the
        // connection (a reset can discard what was received, on Windows).
        {"cut mid-body", RawAnswer(head + "{\"a\":[1,2")},
    };
    CRawHttpServer peer;
    ASSERT_TRUE(peer.Start());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        peer.SetScript(c.script);
        for (const SRequestFunction &function : kFunctions) {
            SCOPED_TRACE(function.name);
            Json::Value result;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(function.run(peer.BaseUrl() + "/q", result), RC_PARSE_ERROR);
            EXPECT_LT(MsSince(start), kDeadlineMs);
        }
    }
}
