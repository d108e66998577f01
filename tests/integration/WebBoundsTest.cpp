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
#include "common/WebQuerySimFixture.h"
#include "web/JsonRequest.h"

namespace {

const uint32_t kLimit = 1 << 20;
const uint32_t kDeadlineMs = 300;
// Far beyond what the limit and a few copies of the answer need, far below an answer that
// nothing bounds (which fills this within a second on loopback).
const size_t kGrowthAllowanceKb = 32 << 10;
const uint32_t kLateAllowanceMs = 100;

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
    bounds.dwDeadline = kDeadlineMs;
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

uint32_t MsSince(std::chrono::steady_clock::time_point start) {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
}

}  // namespace

TEST(WebBounds, EachRequestFunctionRefusesWhatPassesItsBounds) {
    CHostileWebPeer peer;
    ASSERT_TRUE(peer.Start());
    const std::string url = peer.BaseUrl() + "/q?key=SECRET";
    for (const SBoundCase &c : kCases) {
        SCOPED_TRACE(c.what);
        peer.Answer(c.eAnswer, c.nBytes);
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
                EXPECT_GE(MsSince(start), kDeadlineMs);
                EXPECT_LE(MsSince(start), kDeadlineMs + kLateAllowanceMs);
            }
        }
        EXPECT_LT(growth.Kb(), kGrowthAllowanceKb);
        // The peer saw the client go: it stopped reading at once, whatever came.
        EXPECT_TRUE(peer.WaitAllEnded(5000));
    }
    // Only the text form reads no error object: its codes are the same.
    peer.Answer(HOSTILE_ENDLESS_CHUNKS);
    std::string text;
    EXPECT_EQ(GetRequest(url.c_str(), text, nullptr, 5, Bounds()), RC_REQUEST_FAILED);
    EXPECT_TRUE(text.empty());
}
