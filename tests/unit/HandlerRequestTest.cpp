// The two request procedures of the gateway commands.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRequests.h"

namespace {

class HandlerRequestTest : public ::testing::Test {
protected:
    // Answers each request at once, as a fast gateway would.
    RequestSender AnsweringSender(const std::string &answer) {
        return [this, answer](uint32_t sn) {
            m_sent.push_back(sn);
            GetHandlerRegistry().DeliverAnswer(sn, JsonOf(answer));
            return RC_OK;
        };
    }
    RequestSender UnansweredSender(int32_t result) {
        return [this, result](uint32_t sn) {
            m_sent.push_back(sn);
            return result;
        };
    }
    int32_t Blocking(int32_t wait, uint32_t *pulRet, const RequestSender &send) {
        m_text.assign(128, '#');
        return SendBlockingRequest(GetHandlerRegistry(), wait, pulRet, &m_text[0],
                                   uint32_t(m_text.size()), nullptr, &MakeHandler<CIfHandler>,
                                   send);
    }
    std::string Text() const { return m_text.substr(0, m_text.find('\0')); }

    HandlerSession m_session;
    std::vector<uint32_t> m_sent;
    std::string m_text;
};

}  // namespace

TEST_F(HandlerRequestTest, NonBlockingRequestRegistersReadsTheCommandAndGivesItsHandle) {
    uint32_t handle = 0;
    CIfHandler *pSeen = nullptr;
    const int32_t result = SendRequest(GetHandlerRegistry(), 
        ReadRequestOptions(JsonOf(R"({"key":"addalmsub","param":{"timeout":12}})")), &handle,
        &MakeHandler<CIfHandler>,
        [&](uint32_t sn) {
            // Live before the request goes out, so a fast answer finds it.
            pSeen = GetHandlerRegistry().Hold(handle).Get();
            m_sent.push_back(sn);
            return RC_OK;
        });
    EXPECT_EQ(result, RC_OK);
    ASSERT_NE(pSeen, nullptr);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(pSeen->GetSN(), m_sent[0]);
    EXPECT_EQ(pSeen->GetTimeout(), 12u);
    EXPECT_FALSE(pSeen->IsBusy());
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_NO_RESULT);
}

// The connection went between the session check and the send: the caller hears 205 and
// nothing more, not a time-out for a request it was told was not sent.
TEST_F(HandlerRequestTest, FailedNonBlockingSendLeavesNoHandlerAndKeepsPulRet) {
    const size_t before = GetHandlerRegistry().LiveCount();
    uint32_t handle = 987654;
    uint32_t given = 0;
    const int32_t result = SendRequest(GetHandlerRegistry(), 
        ReadRequestOptions(JsonOf(R"({"key":"getlastgps","param":{"timeout":1}})")), &handle,
        &MakeHandler<CIfHandler>, [&](uint32_t) {
            given = handle;
            return RC_CONNECTING;
        });
    EXPECT_EQ(result, RC_CONNECTING);
    EXPECT_EQ(handle, 987654u);
    EXPECT_FALSE(GetHandlerRegistry().Hold(given));
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), before);
    for (int pass = 0; pass < 3; ++pass) GetHandlerRegistry().RunTimeoutPass();
    ASSERT_TRUE(m_session.Flush());
    EXPECT_TRUE(m_session.Texts(CB_RESULT).empty());
}

// The answer goes into the caller's buffer and its errorcode, 9, is the return value; the callback
// hears nothing. With a pulRet the handler stays live afterwards but closed, so it takes no more
// answers. Its own time-out, 50, is separate from the 20 the caller waits.
TEST_F(HandlerRequestTest, BlockingRequestReturnsTheAnswerToTheCallerOnly) {
    uint32_t handle = 0;
    EXPECT_EQ(Blocking(20, &handle, AnsweringSender(R"({"response":{"errorcode":9,"v":1}})")), 9);
    EXPECT_EQ(Text(), "{\"errorcode\":9,\"v\":1}\n");
    // Holds the handler for the rest of the test, so the checks work on an object that cannot be
    // deleted meanwhile.
    CBusyGuard hold = GetHandlerRegistry().Hold(handle);
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->IsClosed());
    EXPECT_FALSE(hold->IsUseCB());
    EXPECT_EQ(hold->GetTimeout(), 50u);
    EXPECT_EQ(hold->GetSN(), m_sent[0]);
    ASSERT_TRUE(m_session.Flush());
    EXPECT_TRUE(m_session.Texts(CB_RESULT).empty());
}

// The second request goes out under a new sn, but the handler named by pulRet is still registered
// under the first. Answer 2 thus matches nobody, and the wait finds the stored result 1. A handle
// that names nobody, or no pulRet, leads to a new handler and to the new answer.
TEST_F(HandlerRequestTest, BlockingRequestWaitsAgainOnTheLiveHandlerNamedByPulRet) {
    uint32_t handle = 0;
    ASSERT_EQ(Blocking(5, &handle, AnsweringSender(R"({"response":{"errorcode":1}})")), 1);
    const uint32_t first = handle;
    // The new request's answer finds no handler: the old result comes back.
    EXPECT_EQ(Blocking(5, &handle, AnsweringSender(R"({"response":{"errorcode":2}})")), 1);
    EXPECT_EQ(handle, first);
    EXPECT_NE(m_sent[1], m_sent[0]);

    uint32_t unknown = 987654;
    EXPECT_EQ(Blocking(5, &unknown, AnsweringSender(R"({"response":{"errorcode":3}})")), 3);
    EXPECT_NE(unknown, 987654u);
    EXPECT_EQ(Blocking(5, nullptr, AnsweringSender(R"({"response":{"errorcode":4}})")), 4);
}

// Without a pulRet nobody could name the handler later, so the call must remove it itself, both
// after an answer and after a time-out. A retired count of 0 shows that it was deleted at once,
// not left for the sweep.
TEST_F(HandlerRequestTest, BlockingRequestWithoutPulRetLeavesNoHandlerBehind) {
    const size_t before = GetHandlerRegistry().LiveCount();
    EXPECT_EQ(Blocking(5, nullptr, AnsweringSender(R"({"response":{"errorcode":0}})")), 0);
    {
        TimeScale fast(100);
        EXPECT_EQ(Blocking(1, nullptr, UnansweredSender(RC_OK)), RC_TIMEOUT);
    }
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), before);
    EXPECT_EQ(GetHandlerRegistry().RetiredCount(), 0u);
}

// A failed send takes back what the call itself created: the new handler goes and pulRet regains
// its old value.
TEST_F(HandlerRequestTest, FailedBlockingSendLeavesNoNewHandlerAndKeepsPulRet) {
    const size_t before = GetHandlerRegistry().LiveCount();
    uint32_t unknown = 987654;
    EXPECT_EQ(Blocking(5, &unknown, UnansweredSender(RC_CONNECTING)), RC_CONNECTING);
    EXPECT_EQ(unknown, 987654u);
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), before);
    EXPECT_EQ(GetHandlerRegistry().RetiredCount(), 0u);

    // A handler that was only waited on again stays.
    uint32_t handle = 0;
    ASSERT_EQ(Blocking(5, &handle, AnsweringSender(R"({"response":{"errorcode":0}})")), 0);
    // Here the handler belongs to an earlier request, so the failure of this one must not remove
    // it.
    EXPECT_EQ(Blocking(5, &handle, UnansweredSender(RC_FAILED)), RC_FAILED);
    EXPECT_TRUE(GetHandlerRegistry().Hold(handle));
}

// The 206 is the result of the call, not a mark on the handler: that is merely closed, so a later
// look gives RC_NO_RESULT rather than RC_TIMEOUT.
TEST_F(HandlerRequestTest, BlockingRequestWithoutAnswerEndsWith206AndAClosedHandler) {
    TimeScale fast(100);
    uint32_t handle = 0;
    EXPECT_EQ(Blocking(2, &handle, UnansweredSender(RC_OK)), RC_TIMEOUT);
    CBusyGuard hold = GetHandlerRegistry().Hold(handle);
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->IsClosed());
    // A late answer is ignored.
    GetHandlerRegistry().DeliverAnswer(hold->GetSN(), JsonOf(R"({"response":{"errorcode":0}})"));
    EXPECT_EQ(hold->GetResult(nullptr, 0, nullptr), RC_NO_RESULT);
}

namespace {

// Refuses answers that carry "refuse".
class CRefusingHandler : public CIfHandler {
public:
    explicit CRefusingHandler(uint32_t sn) : CIfHandler(sn) {}
    bool CheckResponse(const Json::Value &answer) override {
        // isMember needs an object or null, which the "response" of the answers in this test
        // satisfies.
        return !MemberOf(answer, "response").isMember("refuse");
    }
};

}  // namespace

// A caller blocked on a handler that only it knows takes every answer to it in the order the
// answers came, whether the session gave it as text or parsed.
TEST_F(HandlerRequestTest, BlockedCallerTakesItsAnswersInTheOrderTheyCame) {
    const auto sendAndAnswer = [this](uint32_t sn) {
        m_sent.push_back(sn);
        EXPECT_TRUE(GetHandlerRegistry().CallersWaiting());
        const std::vector<std::string> texts = {
            R"({"response":{"errorcode":0,)",  // does not parse: dropped
            R"({"response":{"errorcode":1,"refuse":1}})",
        };
        for (const std::string &text : texts)
            EXPECT_TRUE(
                GetHandlerRegistry().DeliverAnswerText(sn, text.data(), uint32_t(text.size())));
        GetHandlerRegistry().DeliverAnswer(sn, JsonOf(R"({"response":{"errorcode":2}})"));
        const std::string repeat = R"({"response":{"errorcode":3}})";
        EXPECT_TRUE(
            GetHandlerRegistry().DeliverAnswerText(sn, repeat.data(), uint32_t(repeat.size())));
        return RC_OK;
    };
    m_text.assign(128, '#');
    EXPECT_EQ(SendBlockingRequest(GetHandlerRegistry(), 5, nullptr, &m_text[0],
                                  uint32_t(m_text.size()), nullptr,
                                  &MakeHandler<CRefusingHandler>, sendAndAnswer),
              2);
    EXPECT_EQ(Text(), "{\"errorcode\":2}\n");
    EXPECT_FALSE(GetHandlerRegistry().CallersWaiting());
}

// Answers go as text only to the handler of a caller that blocks on it and gave out no
// handle, and only until its call ends, sent or not.
TEST_F(HandlerRequestTest, OnlyAHandlerThatNobodyElseKnowsTakesTextWhileItsCallerWaits) {
    const std::string answer = R"({"response":{"errorcode":0}})";
    const auto textTaken = [&](uint32_t sn) {
        return GetHandlerRegistry().DeliverAnswerText(sn, answer.data(), uint32_t(answer.size()));
    };
    uint32_t handle = 0;
    // With a pulRet the handle is already known outside, so the text is turned down and the
    // handler remains unanswered. The parsed delivery has to follow, or the call would wait out
    // its 5 seconds.
    EXPECT_EQ(Blocking(5, &handle, [&](uint32_t sn) {
                  EXPECT_FALSE(textTaken(sn));
                  GetHandlerRegistry().DeliverAnswer(sn, JsonOf(answer));
                  return RC_OK;
              }),
              0);
    // Kept outside the lambda to try the same sn again after the call has ended, when its text
    // must be refused.
    uint32_t sent = 0;
    EXPECT_EQ(Blocking(5, nullptr, [&](uint32_t sn) {
                  sent = sn;
                  EXPECT_TRUE(textTaken(sn));
                  return RC_OK;
              }),
              0);
    EXPECT_FALSE(textTaken(sent));
    // A send that fails has to end the waiting state as well.
    EXPECT_EQ(Blocking(5, nullptr, UnansweredSender(RC_CONNECTING)), RC_CONNECTING);
    EXPECT_FALSE(GetHandlerRegistry().CallersWaiting());
}

// The session's own requests: the registry makes each one's handler with its own time-out and
// a new SN for the session to send; a request whose send failed is taken out again.
TEST_F(HandlerRequestTest, SessionRequestsOpenWithTheirTimeOutAndWithdraw) {
    const struct {
        ESessionRequest request;
        uint32_t timeout;
    } cases[] = {{SESSION_LOGIN, 10}, {SESSION_RECV_ALARM, 30}, {SESSION_OFFLINE_ALARMS, 8},
                 {SESSION_DEV_ONLINE, 30}, {SESSION_GPS, 30}, {SESSION_PUSH, 30}};
    CHandlerRegistry &registry = GetHandlerRegistry();
    const size_t before = registry.LiveCount();
    for (const auto &test : cases) {
        SCOPED_TRACE(test.request);
        uint32_t sn = 0;
        const uint32_t handle = registry.OpenSessionRequest(test.request, Json::Value(), sn);
        ASSERT_NE(handle, 0u);
        {
            CBusyGuard hold = registry.Hold(handle);
            ASSERT_TRUE(hold);
            EXPECT_EQ(hold->GetSN(), sn);
            EXPECT_EQ(hold->GetTimeout(), test.timeout);
        }
        registry.WithdrawSessionRequest(handle);
        EXPECT_FALSE(registry.Hold(handle));
        EXPECT_EQ(registry.LiveCount(), before);
    }
    // Through the session, which has no connection to send on here.
    EXPECT_NE(GetTarvo().SendLoginMessage(true), RC_OK);
    EXPECT_EQ(registry.LiveCount(), before);
}
