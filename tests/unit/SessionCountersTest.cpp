// What the session has been through, counted and read whole.
#include <string>

#include <gtest/gtest.h>

#include "session/SessionCounters.h"
#include "support/Json.h"
#include "support/Secrets.h"

TEST(SessionCounters, CountsAndTheLastFailuresUntilReset) {
    CSessionCounters counters;
    counters.CountConnectMade();
    counters.CountConnectLost();
    counters.CountFrameIn();
    counters.CountBytesIn(40);
    counters.CountBytesIn(2);
    counters.CountFrameOut();
    counters.CountBytesOut(7);
    counters.CountConnectFailed(111, "error=111 (Connection refused)");
    counters.CountConnectFailed(0, "no answer within 8 s");
    counters.CountLoginAccepted(false);
    counters.CountLoginAccepted(true);
    counters.CountLoginAccepted(true);
    SSessionHistory history = counters.Read();
    EXPECT_EQ(history.nConnectsMade, 1u);
    EXPECT_EQ(history.nConnectsLost, 1u);
    EXPECT_EQ(history.nFramesIn, 1u);
    EXPECT_EQ(history.nBytesIn, 42u);
    EXPECT_EQ(history.nFramesOut, 1u);
    EXPECT_EQ(history.nBytesOut, 7u);
    EXPECT_EQ(history.nConnectsFailed, 2u);
    EXPECT_EQ(history.nConnectErrorCode, 0);
    EXPECT_EQ(history.strConnectError, "no answer within 8 s");
    EXPECT_EQ(history.nLoginsAccepted, 1u);
    EXPECT_EQ(history.nReloginsAccepted, 2u);
    EXPECT_EQ(history.nLoginsRefused, 0u);
    EXPECT_TRUE(history.strLoginError.empty());

    counters.Reset();
    history = counters.Read();
    EXPECT_EQ(history.nConnectsMade, 0u);
    EXPECT_EQ(history.nBytesIn, 0u);
    EXPECT_EQ(history.nConnectsFailed, 0u);
    EXPECT_TRUE(history.strConnectError.empty());
    EXPECT_EQ(history.nReloginsAccepted, 0u);
}

// A refusal is kept as compact JSON without the password, wherever the answer repeats it, and
// without secret members at any depth.
TEST(SessionCounters, ARefusalIsKeptWithItsSecretsMasked) {
    CSessionCounters counters;
    Json::Value answer;
    ASSERT_TRUE(ParseJson(
        R"({"errorcode":2,"errorcause":"user u, password hunter2 wrong","echo":{"key":"k1","list":["hunter2"]}})",
        answer));
    counters.CountLoginRefused(true, 2, answer, "hunter2");
    const SSessionHistory history = counters.Read();
    EXPECT_EQ(history.nReloginsRefused, 1u);
    EXPECT_EQ(history.nLoginsRefused, 0u);
    EXPECT_EQ(history.nLoginErrorCode, 2);
    EXPECT_TRUE(history.bLoginErrorRelogin);
    EXPECT_EQ(history.strLoginError.find("hunter2"), std::string::npos) << history.strLoginError;
    EXPECT_EQ(history.strLoginError.find("k1"), std::string::npos) << history.strLoginError;
    EXPECT_NE(history.strLoginError.find(kSecretMask), std::string::npos);
    EXPECT_EQ(history.strLoginError.back(), '}');
}
