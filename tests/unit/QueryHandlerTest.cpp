// The query handlers: last GPS, device-online status and the stored (offline) alarms.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/DebugCapture.h"
#include "common/HandlerTestKit.h"
#include "common/SessionOptionsKit.h"
#include "handlers/DevOnlineHandler.h"
#include "handlers/OffLineAlmHandler.h"
#include "handlers/QueryGpsHandler.h"

namespace {

// Answers are handed straight to the handlers. Accepted ones are read back as callback texts from
// the session, refused ones show in the debug lines.
class QueryHandlerTest : public ::testing::Test {
protected:
    template <class T>
    T *Query(const char *key) {
        // Each handler gets an SN of its own, so several in one test stay distinct.
        T *pHandler = AddHandler<T>(++m_nSN);
        pHandler->ParseCommand(JsonOf(std::string("{\"key\":\"") + key + "\"}"));
        return pHandler;
    }
    std::vector<std::string> Texts(int32_t kind) {
        // Flushing comes first, so that callbacks still under way are counted too.
        EXPECT_TRUE(m_session.Flush());
        return m_session.Texts(kind);
    }

    HandlerSession m_session;
    DebugCapture m_debug;
    uint32_t m_nSN = 0;
};

}  // namespace

// Even a "z" of 0 is refused here; the answer has to come without that member.
TEST_F(QueryHandlerTest, LastGpsAcceptsOnlyThePlainFormat) {
    CIfHandler *pZipped = Query<CQueryGpsHandler>("getlastgps");
    pZipped->OnResponse(JsonOf(R"({"response":{"errorcode":0,"z":0}})"));
    EXPECT_TRUE(m_debug.Contains("No support GPS query result, zipformat:0"));
    EXPECT_TRUE(m_debug.Contains("drop data json data:"));
    EXPECT_FALSE(pZipped->IsAnswered());

    CIfHandler *pPlain = Query<CQueryGpsHandler>("getlastgps");
    pPlain->OnResponse(JsonOf(R"({"response":{"errorcode":0,"d":[]}})"));
    EXPECT_TRUE(pPlain->IsAnswered());
    // The answer carried no key: the text has the one from the command. Members come out sorted,
    // so "d" stands before "errorcode".
    EXPECT_EQ(Texts(CB_RESULT),
              std::vector<std::string>{"{\"key\":\"getlastgps\",\"response\":{\"d\":[],\"errorcode\":0}}\n"});
}

// Unlike the GPS query, this one takes a "z" of 1 as the plain format and refuses 2.
TEST_F(QueryHandlerTest, DeviceOnlineKeepsAnAnswerOfAnotherFormatUnanswered) {
    CIfHandler *pZipped = Query<CDevOnlineHandler>("getdevonline");
    pZipped->OnResponse(JsonOf(R"({"response":{"errorcode":0,"z":2}})"));
    EXPECT_TRUE(m_debug.Contains("No support zip format now!"));
    // The refusal has its own line here, without the one that the GPS handler adds for dropped
    // data.
    EXPECT_FALSE(m_debug.Contains("drop data json data:"));
    EXPECT_EQ(pZipped->GetResult(nullptr, 0, nullptr), RC_NO_RESULT);
    // Still waiting: a later answer in the plain format is taken.
    pZipped->OnResponse(JsonOf(R"({"response":{"errorcode":0,"z":1,"data":{}}})"));
    EXPECT_EQ(pZipped->GetResult(nullptr, 0, nullptr), 0);
    // Only the accepted answer led to a callback.
    EXPECT_EQ(Texts(CB_RESULT).size(), 1u);

    CIfHandler *pClosed = Query<CDevOnlineHandler>("getdevonline");
    // Closing comes before the answer, which would have been valid, so the closed state alone
    // keeps it out.
    pClosed->Close();
    pClosed->OnResponse(JsonOf(R"({"response":{"errorcode":0}})"));
    EXPECT_FALSE(pClosed->IsAnswered());
}

TEST_F(QueryHandlerTest, OfflineAlarmRecordsReachTheCallbackAsKind5MarkedHistoric) {
    // The mark overrides a "hisalm" of false, and an entry that is no object, such as 7, passes
    // unchanged. A missing "d" is delivered as null, and a missing errorcode counts as success.
    const struct {
        const char *answer;
        const char *text;
    } cases[] = {
        {R"({"response":{"errorcode":0,"d":[{"id":1},{"id":2,"hisalm":false}]}})",
         "[{\"hisalm\":true,\"id\":1},{\"hisalm\":true,\"id\":2}]\n"},
        {R"({"response":{"errorcode":0,"d":[7,{"id":3}]}})", "[7,{\"hisalm\":true,\"id\":3}]\n"},
        {R"({"response":{"errorcode":0}})", "null\n"},
        {R"({"response":{"d":[]}})", "[]\n"},
    };
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        // Set again in each round, so that the check below proves the release by this very answer.
        GetTarvo().SetAlarmHold(true);
        // No key is needed.
        CIfHandler *pHandler = AddHandler<COffLineAlmHandler>(++m_nSN);
        pHandler->OnResponse(JsonOf(c.answer));
        EXPECT_FALSE(GetTarvo().IsAlarmHeld()) << c.answer;
        expected.push_back(c.text);
    }
    // One callback per answer, in the order of the answers, with the whole array in a single text.
    EXPECT_EQ(Texts(CB_ALARM), expected);
    EXPECT_EQ(m_debug.Matching("CallBack OfflineAlarm query call!").size(), 4u);
    EXPECT_TRUE(Texts(CB_RESULT).empty());
}

TEST_F(QueryHandlerTest, OfflineAlarmEndingsWithoutRecordsLogAndReleaseTheHold) {
    // The five endings are an error code, a "d" that is no array, a response that is no object,
    // callbacks switched off for the handler, and no default callback set.
    const struct {
        const char *answer;
        bool bUseCB;
        bool bDefaultCallback;
        const char *line;
    } cases[] = {
        {R"({"response":{"errorcode":5,"d":[]}})", true, true, "Query offline alarm error!5"},
        {R"({"response":{"errorcode":0,"d":{"id":1}}})", true, true,
         "Offline alarm callback invalid json result{\n   \"d\" : \n   {\n      \"id\" : 1\n   },\n"},
        {R"({"response":[1]})", true, true, "Offline alarm callback invalid json result"},
        {R"({"response":{"errorcode":0,"d":[]}})", false, true,
         "CallBack m_bUseCB = false,OfflineAlarm query call!"},
        {R"({"response":{"errorcode":0,"d":[]}})", true, false, "OffLineAlmHandler no call back function!"},
    };
    for (const auto &c : cases) {
        // Lines of the previous case must go, since two cases share the start of their text.
        m_debug.Clear();
        GetTarvo().SetAlarmHold(true);
        // With no callback there is nowhere to deliver the records, yet the hold must still end.
        if (!c.bDefaultCallback) SetDefaultCallback(GetTarvo(), nullptr);
        CIfHandler *pHandler = AddHandler<COffLineAlmHandler>(++m_nSN);
        pHandler->SetUseCB(c.bUseCB);
        pHandler->OnResponse(JsonOf(c.answer));
        EXPECT_TRUE(m_debug.Contains(c.line)) << c.answer;
        EXPECT_FALSE(GetTarvo().IsAlarmHeld()) << c.answer;
        EXPECT_FALSE(pHandler->IsBusy());
        // Puts the recorder back, so that the next case and the final check see any callback that
        // is made.
        SetDefaultCallback(GetTarvo(), &m_session.m_recorder);
    }
    EXPECT_TRUE(Texts(CB_ALARM).empty());
}

TEST_F(QueryHandlerTest, OfflineAlarmTimeoutReleasesTheHold) {
    GetTarvo().SetAlarmHold(true);
    CIfHandler *pHandler = AddHandler<COffLineAlmHandler>(++m_nSN);
    pHandler->ParseCommand(JsonOf(R"({"key":"startrecvalmandquery"})"));
    // Called directly, so the test needs no waiting and no sweep.
    pHandler->OnTimeout();
    EXPECT_FALSE(GetTarvo().IsAlarmHeld());
    // A time-out logs the same line as an error answer, with 206 in place of the errorcode.
    EXPECT_TRUE(m_debug.Contains("Query offline alarm error!206"));
    EXPECT_TRUE(Texts(CB_ALARM).empty());
}
