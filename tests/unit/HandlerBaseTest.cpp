// The handler base: what it reads from a command, what it delivers and when, and its marks.
#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/HandlerTestKit.h"
#include "handlers/IfHandler.h"

namespace {

// Calls the handler's methods directly instead of through the registry's delivery, so several
// handlers may share the default sn 7 within a test.
class HandlerBaseTest : public ::testing::Test {
protected:
    // A handler that took `command`, for the default callback unless the command names one.
    CIfHandler *Parsed(const std::string &command, uint32_t sn = 7) {
        CIfHandler *pHandler = AddHandler(sn);
        pHandler->ParseCommand(JsonOf(command));
        return pHandler;
    }

    // Receives what goes to the default callback. Deliveries are queued, so a test has to Flush
    // before it reads the texts; without that, an empty list would prove nothing.
    HandlerSession m_session;
};

// Refuses every answer.
class CRefusingHandler : public CIfHandler {
public:
    explicit CRefusingHandler(uint32_t sn) : CIfHandler(sn) {}
    bool CheckResponse(const Json::Value &) override { return false; }
};

}  // namespace

// A time-out that is missing, negative, fractional or a string falls back to 8, while true
// converts to 1. A null command gets the default as well. An array is not read at all and leaves
// the 30 the handler was created with.
TEST_F(HandlerBaseTest, ParseCommandReadsTimeoutWithItsDefaultAndTypeRules) {
    const struct {
        const char *command;
        uint32_t timeout;
    } cases[] = {
        {R"({"key":"addalmsub","param":{"timeout":12}})", 12},
        {R"({"key":"addalmsub"})", 8},
        {R"({"key":"addalmsub","param":{"timeout":"12"}})", 8},
        {R"({"key":"addalmsub","param":{"timeout":-1}})", 8},
        {R"({"key":"addalmsub","param":{"timeout":2.5}})", 8},
        {R"({"key":"addalmsub","param":{"timeout":true}})", 1},
        {R"({"key":"addalmsub","param":[1]})", 8},
        {R"([{"key":"addalmsub","param":{"timeout":12}}])", 30},  // not a command: untouched
        {"null", 8},
    };
    for (const auto &c : cases) EXPECT_EQ(Parsed(c.command)->GetTimeout(), c.timeout) << c.command;
}

TEST_F(HandlerBaseTest, AnswerIsDeliveredAsKeyAndResponseToTheCommandsCallback) {
    SessionRecorder own;
    CIfHandler *pHandler = Parsed(R"({"key":"addalmsub","param":{"callback":)" +
                                  std::to_string(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback)) +
                                  R"(,"userdata":)" + std::to_string(own.UserData()) + "}}");
    pHandler->OnResponse(JsonOf(R"({"module":"alarmpub","response":{"x":1,"errorcode":0}})"));
    ASSERT_TRUE(m_session.Flush());

    const std::string expected = "{\"key\":\"addalmsub\",\"response\":{\"errorcode\":0,\"x\":1}}\n";
    ASSERT_EQ(own.Texts(CB_RESULT), std::vector<std::string>{expected});
    EXPECT_EQ(own.Calls().back().length, int32_t(expected.size() + 1));
    EXPECT_TRUE(m_session.Texts(CB_RESULT).empty());
    EXPECT_TRUE(pHandler->IsAnswered());
}

// Without a "response" the whole answer takes its place under the command's key. The inner
// "response":null is left by the lookup that failed to find one.
TEST_F(HandlerBaseTest, AnswerWithoutResponseGoesWholeToTheDefaultCallbackWithResponseNull) {
    Parsed(R"({"key":"getcalendar"})")->OnResponse(JsonOf(R"({"module":"storm","x":2})"));
    ASSERT_TRUE(m_session.Flush());
    EXPECT_EQ(m_session.Texts(CB_RESULT),
              std::vector<std::string>{
                  "{\"key\":\"getcalendar\",\"response\":{\"module\":\"storm\",\"response\":null,\"x\":2}}\n"});
}

// Both handlers have nothing to call, one for want of a key and one by its setting, yet they must
// keep a result for "getresult". The outer loop makes new handlers for the time-out round, because
// the answer mark of the first round would stay on the old ones.
TEST_F(HandlerBaseTest, NoKeyOrNoCallbackUseMeansNoDeliveryButAResult) {
    for (int timedOut = 0; timedOut < 2; ++timedOut) {
        CIfHandler *pNoKey = Parsed(R"({"param":{"timeout":1}})");
        CIfHandler *pNoUse = Parsed(R"({"key":"getlastgps"})");
        pNoUse->SetUseCB(false);
        for (CIfHandler *pHandler : {pNoKey, pNoUse}) {
            if (timedOut)
                pHandler->OnTimeout();
            else
                pHandler->OnResponse(JsonOf(R"({"response":{"errorcode":4}})"));
            // No buffer is passed: the return value alone tells which result was kept.
            EXPECT_EQ(pHandler->GetResult(nullptr, 0, nullptr), timedOut ? RC_TIMEOUT : 4);
        }
    }
    ASSERT_TRUE(m_session.Flush());
    EXPECT_TRUE(m_session.Texts(CB_RESULT).empty());
}

// The first of the two time-outs produces the text with code 206; the second and the late answer
// add nothing, and the handler does not count as answered.
TEST_F(HandlerBaseTest, TimeoutIsReportedOnceAndLaterAnswersAreIgnored) {
    CIfHandler *pHandler = Parsed(R"({"key":"dealalarm"})");
    pHandler->OnTimeout();
    pHandler->OnTimeout();
    pHandler->OnResponse(JsonOf(R"({"response":{"errorcode":0}})"));
    ASSERT_TRUE(m_session.Flush());
    EXPECT_EQ(m_session.Texts(CB_RESULT),
              std::vector<std::string>{
                  "{\"key\":\"dealalarm\",\"response\":{\"errorcause\":\"waitting timeout!\",\"errorcode\":206}}\n"});
    EXPECT_TRUE(pHandler->IsTimedOut());
    EXPECT_FALSE(pHandler->IsAnswered());
    EXPECT_EQ(pHandler->GetResult(nullptr, 0, nullptr), RC_TIMEOUT);
}

// Closing or answering stops the report of a time-out but not the mark itself. Closing twice is
// allowed, and the closed handler drops its answer.
TEST_F(HandlerBaseTest, ClosedOrAnsweredHandlerTakesTheTimeoutMarkSilently) {
    CIfHandler *pClosed = Parsed(R"({"key":"dealalarm"})", 1);
    CIfHandler *pAnswered = Parsed(R"({"key":"dealalarm"})", 2);
    pClosed->Close();
    pClosed->Close();
    pClosed->OnResponse(JsonOf(R"({"response":{"errorcode":0}})"));
    pAnswered->OnResponse(JsonOf(R"({"response":{"errorcode":0}})"));
    pClosed->OnTimeout();
    pAnswered->OnTimeout();
    ASSERT_TRUE(m_session.Flush());

    EXPECT_EQ(m_session.Texts(CB_RESULT).size(), 1u);  // the answer of the open one only
    EXPECT_FALSE(pClosed->IsAnswered());
    EXPECT_TRUE(pClosed->IsTimedOut());
    EXPECT_TRUE(pAnswered->IsTimedOut());
    // The mark outranks the stored answer: errorcode 0 was accepted before, yet the result now
    // reads as a time-out.
    EXPECT_EQ(pAnswered->GetResult(nullptr, 0, nullptr), RC_TIMEOUT);
}

TEST_F(HandlerBaseTest, RefusedAnswerIsLoggedAndLeavesTheHandlerWaiting) {
    // Created before the answer is handed over, so that it catches the log line of the refusal.
    DebugCapture debug;
    CIfHandler *pHandler = AddHandler<CRefusingHandler>(3);
    pHandler->ParseCommand(JsonOf(R"({"key":"sendmsg"})"));
    pHandler->OnResponse(JsonOf(R"({"response":{"errorcode":0}})"));
    ASSERT_TRUE(m_session.Flush());
    EXPECT_TRUE(debug.Contains("drop data json data:{\"response\":{\"errorcode\":0}}"));
    EXPECT_FALSE(pHandler->IsAnswered());
    // A refused answer leaves no trace in the handler, which can still take a later one or time
    // out.
    EXPECT_EQ(pHandler->GetResult(nullptr, 0, nullptr), RC_NO_RESULT);
    EXPECT_TRUE(m_session.Texts(CB_RESULT).empty());
}

// Several calls may hold one handler, so the mark is a count: 1, 2, then 1 after the first
// release, which is still busy, and 0 after the second.
TEST_F(HandlerBaseTest, BusyIsACountOfCalls) {
    CIfHandler *pHandler = AddHandler(4);
    pHandler->SetBusy(true);
    pHandler->SetBusy(true);
    pHandler->SetBusy(false);
    EXPECT_TRUE(pHandler->IsBusy());
    pHandler->SetBusy(false);
    EXPECT_FALSE(pHandler->IsBusy());
    pHandler->SetBusy(false);  // never below zero
    // If the surplus release had taken the count to -1, this call would only bring it back to 0
    // and the handler would look free while in use.
    pHandler->SetBusy(true);
    EXPECT_TRUE(pHandler->IsBusy());
    // Releases the last hold; a handler left busy would be retired instead of deleted.
    pHandler->SetBusy(false);
}
