// The registration handlers of the four streams: when they ask the session to register
// again, and what they still deliver.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/DebugCapture.h"
#include "common/HandlerTestKit.h"
#include "handlers/StreamHandlers.h"

namespace {

const ERedoMark kMarks[] = {REDO_RECV_ALARM, REDO_DEV_ONLINE, REDO_GPS, REDO_PUSH};

struct SStream {
    const char *name;
    HandlerMaker make;
    ERedoMark mark;
    bool bDeliversRefusal;  // a refused registration still reaches the application
    bool bDeliversTimeout;
};

// Only push drops a refusal, and only alarm stays silent on a time-out. Keep the order: one test
// picks push by index 3, and another has a list of expected marks that runs parallel to these
// rows.
const SStream kStreams[] = {
    {"alarm", &MakeHandler<CAlmRecvMsg>, REDO_RECV_ALARM, true, false},
    {"device-online", &MakeHandler<CRecvDevOLHandler>, REDO_DEV_ONLINE, true, true},
    {"gps", &MakeHandler<CRecvGpsHandler>, REDO_GPS, true, true},
    {"push", &MakeHandler<CRecvPushHandler>, REDO_PUSH, false, true},
};

class StreamHandlerTest : public ::testing::Test {
protected:
    // The marks belong to the global session and not to the fixture, so they are emptied first.
    void SetUp() override { ClearMarks(); }

    static void ClearMarks() {
        for (ERedoMark mark : kMarks) GetTarvo().Registrations().TakeRedoMark(mark);
    }
    // The marks that are set, in the order of kMarks.
    static std::vector<ERedoMark> SetMarks() {
        std::vector<ERedoMark> marks;
        for (ERedoMark mark : kMarks)
            if (GetTarvo().Registrations().ReadRedoMark(mark)) marks.push_back(mark);
        return marks;
    }
    // A handler of the stream made by a command with a key, for the default callback.
    CIfHandler *Registration(const SStream &stream) {
        CBusyGuard hold;
        CIfHandler *pHandler = stream.make(GetHandlerRegistry(), ++m_nSN, hold);
        pHandler->ParseCommand(JsonOf(R"({"key":"reg"})"));
        return pHandler;
    }
    size_t Deliveries() {
        EXPECT_TRUE(m_session.Flush());
        return m_session.Texts(CB_RESULT).size();
    }

    HandlerSession m_session;
    uint32_t m_nSN = 0;
};

}  // namespace

TEST_F(StreamHandlerTest, AcceptedRegistrationAsksForNothing) {
    for (const SStream &stream : kStreams) {
        CIfHandler *pHandler = Registration(stream);
        // The answer names alarmpub for all four streams; the handlers accept it whatever the
        // module.
        pHandler->OnResponse(JsonOf(R"({"module":"alarmpub","response":{"errorcode":0}})"));
        EXPECT_TRUE(pHandler->IsAnswered()) << stream.name;
        EXPECT_TRUE(SetMarks().empty()) << stream.name;
    }
    EXPECT_EQ(Deliveries(), 4u);
}

TEST_F(StreamHandlerTest, RefusedOrCodelessRegistrationAsksToRegisterAgain) {
    // Only a numeric errorcode of 0 counts as accepted. A 5, a missing code, a missing response
    // and the text "0" all lead to the stream's mark.
    const char *answers[] = {R"({"response":{"errorcode":5}})", R"({"response":{}})",
                             R"({"module":"ols"})", R"({"response":{"errorcode":"0"}})"};
    for (const SStream &stream : kStreams) {
        for (const char *answer : answers) {
            // A mark left by the previous answer would make this one pass unearned.
            ClearMarks();
            const size_t before = Deliveries();
            CIfHandler *pHandler = Registration(stream);
            pHandler->OnResponse(JsonOf(answer));
            EXPECT_EQ(SetMarks(), std::vector<ERedoMark>{stream.mark}) << stream.name << answer;
            // A refusal that is dropped leaves the handler unanswered, so it can still take a
            // later answer.
            EXPECT_EQ(pHandler->IsAnswered(), stream.bDeliversRefusal) << stream.name << answer;
            EXPECT_EQ(Deliveries() - before, stream.bDeliversRefusal ? 1u : 0u)
                << stream.name << answer;
        }
    }
}

TEST_F(StreamHandlerTest, TimedOutRegistrationAsksToRegisterAgain) {
    for (const SStream &stream : kStreams) {
        ClearMarks();
        const size_t before = Deliveries();
        CIfHandler *pHandler = Registration(stream);
        pHandler->OnTimeout();
        EXPECT_EQ(SetMarks(), std::vector<ERedoMark>{stream.mark}) << stream.name;
        EXPECT_TRUE(pHandler->IsTimedOut()) << stream.name;
        // The alarm handler reports the time-out here too, although it posts nothing to the
        // callback.
        EXPECT_EQ(pHandler->GetResult(nullptr, 0, nullptr), RC_TIMEOUT) << stream.name;
        EXPECT_EQ(Deliveries() - before, stream.bDeliversTimeout ? 1u : 0u) << stream.name;

        // Reported once: a second time-out asks for nothing.
        ClearMarks();
        // Sent after the marks are cleared, so any mark found now would be this call's doing.
        pHandler->OnTimeout();
        EXPECT_TRUE(SetMarks().empty()) << stream.name;
    }
}

TEST_F(StreamHandlerTest, ClosedHandlersAskOnlyForUnansweredAlarmAndDeviceOnline) {
    // Closed blocking registrations are still swept: alarm and device-online still repair.
    const std::vector<ERedoMark> expected[] = {{REDO_RECV_ALARM}, {REDO_DEV_ONLINE}, {}, {REDO_PUSH}};
    // The index picks both the stream and its expected marks; GPS is the one with an empty list.
    for (size_t i = 0; i < 4; ++i) {
        ClearMarks();
        CIfHandler *pHandler = Registration(kStreams[i]);
        pHandler->Close();
        pHandler->OnResponse(JsonOf(R"({"response":{"errorcode":5}})"));
        // Once closed, a handler ignores the refusal. It sets no mark and does not use up the
        // time-out that follows, which still asks again for alarm, device-online and push.
        EXPECT_TRUE(SetMarks().empty()) << kStreams[i].name;
        pHandler->OnTimeout();
        EXPECT_EQ(SetMarks(), expected[i]) << kStreams[i].name;
    }
}

TEST_F(StreamHandlerTest, RefusedPushIsDroppedAndItsTimeoutAsksOnceMore) {
    DebugCapture debug;
    CIfHandler *pHandler = Registration(kStreams[3]);
    pHandler->OnResponse(JsonOf(R"({"response":{"errorcode":7}})"));
    EXPECT_TRUE(debug.Contains("drop data json data:{\"response\":{\"errorcode\":7}}"));
    // The refusal has set the push mark, which would spoil the check at the end.
    ClearMarks();
    // Goes through the registry by number, so it also proves that the refused handler is still
    // registered.
    GetHandlerRegistry().DeliverAnswer(pHandler->GetSN(), JsonOf(R"({"response":{"errorcode":0}})"));
    EXPECT_TRUE(pHandler->IsAnswered());  // a later good answer is still taken
    EXPECT_TRUE(SetMarks().empty());
}

TEST_F(StreamHandlerTest, LogLinesOfTheAlarmAndDeviceOnlineRepairs) {
    DebugCapture debug;
    CIfHandler *pAlarm = AddHandler<CAlmRecvMsg>(901);
    // The text stops before the tick value, which differs from run to run.
    EXPECT_TRUE(debug.Contains("AlmRecvMsg new :SN=901,Tick:"));
    pAlarm->OnResponse(JsonOf(R"({"response":{"z":1}})"));
    // The answer has no errorcode; the log shows 3 in its place.
    EXPECT_TRUE(debug.Contains("AlmRecvMsg recv response errorcode=3"));
    AddHandler<CAlmRecvMsg>(902)->OnTimeout();
    EXPECT_TRUE(debug.Contains("AlmRecvMsg recv response TimeOut!"));
    AddHandler<CRecvDevOLHandler>(903)->OnTimeout();
    EXPECT_TRUE(debug.Contains("Send Recv Dev Online timeout or error!"));
}

TEST_F(StreamHandlerTest, SessionMadeRegistrationsDeliverNothing) {
    for (const SStream &stream : kStreams) {
        CBusyGuard hold;
        CIfHandler *pHandler = stream.make(GetHandlerRegistry(), ++m_nSN, hold);
        pHandler->SetUseCB(false);
        pHandler->OnResponse(JsonOf(R"({"response":{"errorcode":5}})"));
        // No key: the GPS re-subscription.
        CIfHandler *pSilent = stream.make(GetHandlerRegistry(), ++m_nSN, hold);
        pSilent->OnTimeout();
    }
    EXPECT_EQ(Deliveries(), 0u);
}
