// Inbound gateway messages, routed by the session's inbound router on its own: answers to
// their handlers, pushes to the application's callbacks, refusals into the registrations.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/SessionRecorder.h"
#include "session/InboundRouter.h"

namespace {

// The session's side: notices straight to their callbacks on the routing thread, the default
// one a recorder; the logins and replays that answers ask for, counted.
class CInboundSessionStub : public IInboundSession {
public:
    void GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) override {
        callback = &SessionRecorder::Callback;
        userData = m_recorder.UserData();
    }
    void PostCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                      const void *data, int32_t length) override {
        if (callback) callback(userData, kind, data, length);
    }
    void GetCredentials(std::string &user, std::string &password) override {
        user = "user";
        password = "secret";
    }
    void ReplayRegistrations() override { ++m_nReplays; }
    int32_t SendLoginMessage(bool bFull) override {
        m_logins.push_back(bFull);
        return RC_OK;
    }

    SessionRecorder m_recorder;
    int m_nReplays = 0;
    std::vector<bool> m_logins;  // full or not, in order
};

// Records how answers are handed on: as text to a blocked caller's handler, or parsed.
class CRecordingHandlers : public ISessionHandlers {
public:
    CRecordingHandlers(bool bWaiting, bool bTakesText)
        : m_bWaiting(bWaiting), m_bTakesText(bTakesText) {}

    void DeliverAnswer(uint32_t sn, Json::Value) override {
        m_calls.push_back("parsed");
        m_answered.push_back(sn);
    }
    bool DeliverAnswerText(uint32_t, const char *, uint32_t) override {
        m_calls.push_back(m_bTakesText ? "text" : "text refused");
        return m_bTakesText;
    }
    bool CallersWaiting() const override { return m_bWaiting; }
    uint32_t OpenSessionRequest(ESessionRequest, const Json::Value &, uint32_t &) override {
        return 0;
    }
    void WithdrawSessionRequest(uint32_t) override {}

    const bool m_bWaiting;
    const bool m_bTakesText;
    std::vector<std::string> m_calls;
    std::vector<uint32_t> m_answered;  // the SNs of parsed answers
};

// The router with the session's parts it reads into, and handlers that nobody blocks on.
struct SRouterParts {
    SRouterParts() { router.SetHandlers(&handlers); }

    // One frame as the receive loop hands it on, payload and its terminating zero.
    void Route(const std::string &text, uint32_t sn = 0, uint32_t id = 0x61730000) {
        SPacket packet;
        ClearPacket(packet);
        packet.sn = sn;
        packet.id = id;
        router.Route(packet, reinterpret_cast<const uint8_t *>(text.c_str()),
                     uint32_t(text.size() + 1));
    }

    CInboundSessionStub session;
    CLoginState login;
    CRegistrations registrations;
    CSessionCounters counters;
    CRecordingHandlers handlers{false, false};
    CInboundRouter router{session, login, registrations, counters};
};

class RouteMessageTest : public ::testing::Test {
protected:
    void Route(const std::string &text, uint32_t sn = 0) { m_parts.Route(text, sn); }
    std::vector<std::string> Texts(int32_t kind) { return m_parts.session.m_recorder.Texts(kind); }

    DebugCapture m_capture;
    SRouterParts m_parts;
};

// The parameter is pasted in as raw JSON, neither quoted nor escaped, so a case can pass an
// object, an array or a broken shape.
std::string Push(const std::string &module, const std::string &operation,
                 const std::string &parameter) {
    return "{\"module\":\"" + module + "\",\"operation\":\"" + operation +
           "\",\"parameter\":" + parameter + "}";
}

}  // namespace

// Records are posted only with z equal to 1 and a d that is a non-empty array. A batch is not
// split between the callbacks: the records with y 2 and y 0 arrive together under CB_ALARM. A
// first record without y, or one that is no object, counts as class 0.
TEST_F(RouteMessageTest, PushedRecordsGoOutByTheirClass) {
    const struct {
        std::string message;
        int32_t kind;  // 0: nothing posted
    } cases[] = {
        {Push("alarmpub", "pubevent", R"({"z":1,"d":[{"y":0}]})"), CB_ALARM_CLASS0},
        {Push("alarmpub", "pubevent", R"({"z":1,"d":[{"y":2},{"y":0}]})"), CB_ALARM},
        {Push("ap", "pa", R"({"z":1,"d":[{"a":1}]})"), CB_ALARM_CLASS0},
        {Push("alarmpub", "pa", R"({"z":1,"d":["text"]})"), CB_ALARM_CLASS0},
        {Push("alarmpub", "pubevent", R"({"z":0,"d":[{"y":0}]})"), 0},
        {Push("alarmpub", "pubevent", R"({"d":[{"y":0}]})"), 0},
        {Push("alarmpub", "pubevent", R"({"z":1,"d":[]})"), 0},
        {Push("alarmpub", "pubevent", R"({"z":1,"d":{"y":1}})"), 0},
        {Push("alarmpub", "pubevent", R"([1])"), 0},
        // Modules the routing does not know still carry pushed records.
        {Push("newmodule", "pubevent", R"({"z":1,"d":[{"y":3}]})"), CB_ALARM},
        {Push("storm", "pubevent", R"({"z":1,"d":[{"y":3}]})"), 0},
        {Push("ols", "pubevent", R"({"z":1,"d":[{"y":3}]})"), 0},
        {Push("newmodule", "pa", R"({"z":1,"d":[{"y":3}]})"), 0},
    };
    for (const auto &c : cases) {
        // Texts of earlier rows stay in the recorder, so a row is judged by how much the two lists
        // grow.
        const size_t class0 = Texts(CB_ALARM_CLASS0).size(), other = Texts(CB_ALARM).size();
        Route(c.message);
        const std::vector<std::string> class0Texts = Texts(CB_ALARM_CLASS0);
        const std::vector<std::string> otherTexts = Texts(CB_ALARM);
        // The comparison adds 1 for the expected kind and 0 otherwise; with kind 0 neither list
        // may grow.
        EXPECT_EQ(class0Texts.size(), class0 + (c.kind == CB_ALARM_CLASS0)) << c.message;
        EXPECT_EQ(otherTexts.size(), other + (c.kind == CB_ALARM)) << c.message;
    }
    // The array of records as the gateway sent it, in compact form.
    EXPECT_EQ(Texts(CB_ALARM_CLASS0)[0], "[{\"y\":0}]\n");
    // The first text under CB_ALARM comes from the second row: both records in one text, closed by
    // a newline.
    EXPECT_EQ(Texts(CB_ALARM)[0], "[{\"y\":2},{\"y\":0}]\n");
    EXPECT_TRUE(m_capture.Contains("Recv alarm message ,zip format no support 0"));
}

// Each push's records reach the callback as the gateway's text written compactly, byte for
// byte, push after push, also after a frame that did not parse.
TEST_F(RouteMessageTest, PushedRecordTextsByteForByte) {
    const struct {
        std::string records;
        // The first row's literal is split after \x9f because a hex escape takes in every hex
        // digit that follows, and the e of the word is one.
        std::string text;
    } cases[] = {
        {R"([ {"y" : 2, "t" : "Stra\u00dfe \u5317\u4eac caf\u00e9"} ])",
         "[{\"t\":\"Stra\xc3\x9f" "e \xe5\x8c\x97\xe4\xba\xac caf\xc3\xa9\",\"y\":2}]\n"},
        {"[{\"y\":1,\"t\":\"\xf0\x9f\x9a\x97 \\\" \\\\ / \\n\\t \\u0001\"}]",
         "[{\"t\":\"\xf0\x9f\x9a\x97 \\\" \\\\ / \\n\\t \\u0001\",\"y\":1}]\n"},
        {R"([{"y":3,"a":{"b":[1,[2,{"c":null}],{}],"d":[]},"e":true,"f":false}])",
         R"([{"a":{"b":[1,[2,{"c":null}],{}],"d":[]},"e":true,"f":false,"y":3}])" "\n"},
        {R"([{"y":4,"u":18446744073709551615,"i":-9223372036854775808,"d":0.1,"g":1e300,"h":-2.5,"k":3.0}])",
         R"([{"d":0.10000000000000001,"g":1.0000000000000001e+300,"h":-2.5,"i":-9223372036854775808,"k":3.0,"u":18446744073709551615,"y":4}])" "\n"},
        {R"([{"y":5},"text",7,{"y":0}])", R"([{"y":5},"text",7,{"y":0}])" "\n"},
    };
    bool first = true;
    for (const auto &c : cases) {
        Route(Push("alarmpub", "pubevent", "{\"z\":1,\"d\":" + c.records + "}"));
        // The cut-off frame is sent once, after the first push. It must add no text and leave the
        // four pushes behind it untouched.
        if (first) Route("{\"module\":\"alarmpub\",\"operation\":");
        first = false;
    }
    const std::vector<std::string> texts = Texts(CB_ALARM);
    // An assertion that ends the test, because the loop below uses the index of a text to look
    // into cases.
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], cases[i].text) << i;
}

TEST_F(RouteMessageTest, NotificationsAndOperatorNoticesGoToTheDefaultCallback) {
    Route(R"({"module":"alarmpub","operation":"notilyalarm","response":{"aid":"7"}})");
    Route(R"({"module":"somemodule","operation":"notilyalarm","response":{"aid":"8"}})");
    Route(R"({"module":"storm","operation":"notilyalarm","response":{"aid":"9"}})");
    Route(R"({"module":"opmgr","operation":"mnotify","parameter":{"text":"hello"}})");
    Route(R"({"module":"opmgr","operation":"other","parameter":{"text":"no"}})");
    EXPECT_EQ(Texts(CB_ALARM_NOTICE),
              (std::vector<std::string>{"{\"aid\":\"7\"}\n", "{\"aid\":\"8\"}\n"}));
    EXPECT_EQ(Texts(CB_OPERATOR_NOTICE), std::vector<std::string>{"{\"text\":\"hello\"}\n"});
    // The length counts the terminating zero.
    for (const SessionRecorder::Call &call : m_parts.session.m_recorder.Calls()) {
        if (call.kind != CB_OPERATOR_NOTICE) continue;
        EXPECT_EQ(call.length, int32_t(call.data.size()));
        EXPECT_EQ(call.data.back(), '\0');
    }
}

TEST_F(RouteMessageTest, AnswersReachTheirHandlerAndRefusedRegistrationsAreMarked) {
    Route(R"({"module":"alarmpub","operation":"regalarm","response":{"errorcode":5}})", 77);
    EXPECT_EQ(m_parts.handlers.m_answered, std::vector<uint32_t>{77});
    EXPECT_TRUE(m_parts.registrations.ReadRedoMark(REDO_RECV_ALARM));
    EXPECT_TRUE(m_capture.Contains("Recv :{\"module\":\"alarmpub\""));

    Route(R"({"module":"ap","operation":"subgps","response":{"errorcode":0}})", 78);
    EXPECT_FALSE(m_parts.registrations.ReadRedoMark(REDO_GPS));
    Route(R"({"module":"ap","operation":"subgps","response":{"errorcode":3}})", 79);
    EXPECT_TRUE(m_parts.registrations.ReadRedoMark(REDO_GPS));

    // An answer of a module that is not routed still reaches its handler.
    Route(R"({"module":"storm","operation":"getcalendar","response":{"errorcode":0}})", 80);
    EXPECT_EQ(m_parts.handlers.m_answered, (std::vector<uint32_t>{77, 78, 79, 80}));
    // A push is nobody's answer.
    Route(R"({"module":"ap","operation":"subgps","response":{"errorcode":0}})");
    EXPECT_EQ(m_parts.handlers.m_answered.size(), 4u);
}

TEST_F(RouteMessageTest, DeviceOnlineNoticesWhileRegistered) {
    const std::string update =
        R"({"module":"ols","operation":"updateols","response":{"z":1,"data":{"terid":["a","b","c"]}}})";
    Route(update);
    EXPECT_TRUE(Texts(CB_DEV_ONLINE).empty());

    m_parts.registrations.SetDevOnline(true, nullptr, 0);  // the default callback takes them
    Route(update);
    Route(R"({"module":"ols","operation":"regols","response":{"z":1,"data":{"terid":["a"],"status":[0]}}})");
    Route(R"({"module":"ols","operation":"updateols","response":{"z":2,"data":{"terid":["a"]}}})");
    Route(R"({"module":"ols","operation":"updateols","response":{"errorcode":4,"z":1,"data":{}}})");
    Route(R"({"module":"ols","operation":"getoldevice","response":{"z":1,"data":{}}})");
    EXPECT_EQ(Texts(CB_DEV_ONLINE),
              (std::vector<std::string>{"{\"status\":[1,1,1],\"terid\":[\"a\",\"b\",\"c\"]}\n",
                                        "{\"status\":[0],\"terid\":[\"a\"]}\n"}));
    EXPECT_TRUE(m_capture.Contains("device online message,No support format ziptype:2"));
    EXPECT_TRUE(m_capture.Contains("GetDevOnline failed! server error code=4"));

    // A callback of their own takes them from now on.
    SessionRecorder own;
    m_parts.registrations.SetDevOnline(true, &SessionRecorder::Callback, own.UserData());
    Route(update);
    EXPECT_EQ(own.Count(CB_DEV_ONLINE), 1u);
    EXPECT_EQ(Texts(CB_DEV_ONLINE).size(), 2u);
    m_parts.registrations.SetDevOnline(false, nullptr, 0);
    Route(update);
    EXPECT_EQ(Texts(CB_DEV_ONLINE).size(), 2u);
    EXPECT_EQ(own.Count(CB_DEV_ONLINE), 1u);
}

TEST_F(RouteMessageTest, PayloadsThatAreNotMessagesAreDropped) {
    Route("{\"module\":");
    EXPECT_TRUE(m_capture.Contains("Error parse json:"));
    Route("[\"alarmpub\",\"pubevent\"]");
    Route("\"text\"");
    // The array and the bare string are valid JSON and are logged as received, though neither is
    // delivered; the cut-off text fails in the parser and gets no such line.
    EXPECT_EQ(m_capture.Matching("Recv Message:SN = ").size(), 2u);
    // A module that is not a text is no module the routing knows.
    Route(R"({"module":7,"operation":"pubevent","parameter":{"z":1,"d":[{"y":1}]}})");
    EXPECT_EQ(Texts(CB_ALARM).size(), 1u);
}

// Only an answer that the session does not read itself goes to a blocked caller as text, the
// same with the debug channel open, which then logs each message once as it came.
TEST(RouteMessageHandOver, AnswersThatOnlyTheirHandlerReadsGoAsText) {
    const std::string qlgps = R"({"module":"ap","operation":"qlgps","response":{"z":1}})";
    const struct {
        const char *what;
        std::string text;
        uint32_t sn;
        bool bDebugOpen;
        bool bWaiting;  // a caller blocks on some answer
        bool bTakesText;  // on this one
        std::vector<std::string> calls;
    } cases[] = {
        {"a blocked caller's answer", qlgps, 5, false, true, true, {"text"}},
        {"a caller blocked on another", qlgps, 5, false, true, false, {"text refused", "parsed"}},
        {"nobody blocked", qlgps, 5, false, false, false, {"parsed"}},
        {"the debug channel open", qlgps, 5, true, true, true, {"text"}},
        {"the debug channel open, a caller blocked on another", qlgps, 5, true, true, false,
         {"text refused", "parsed"}},
        {"a registration's answer", R"({"module":"ap","operation":"subgps","response":{}})", 5,
         false, true, true, {"parsed"}},
        {"a notice of any module", R"({"module":"x","operation":"notilyalarm"})", 5, false,
         true, true, {"parsed"}},
        {"a storage answer named like a notice",
         R"({"module":"storm","operation":"notilyalarm"})", 5, false, true, true, {"text"}},
        {"a text the scan cannot tell", R"({/**/"module":"ap","operation":"qlgps"})", 5, false,
         true, true, {"parsed"}},
        {"a push", qlgps, 0, false, true, true, {}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        std::unique_ptr<DebugCapture> capture(test.bDebugOpen ? new DebugCapture : nullptr);
        SRouterParts parts;
        CRecordingHandlers handlers(test.bWaiting, test.bTakesText);
        parts.router.SetHandlers(&handlers);
        parts.Route(test.text, test.sn, 0);
        EXPECT_EQ(handlers.m_calls, test.calls);
        if (capture) {
            EXPECT_EQ(capture->Matching("Recv Message:SN = 5,").size(), 1u);
        }
    }
}

// The login answers that ask the session for more: an accepted full login replays the
// registrations, a relogin refused with 600 sends a full login; other answers ask nothing.
TEST_F(RouteMessageTest, LoginAnswersAskTheSessionForTheReplayOrAFullLogin) {
    Route(R"({"module":"cmanm","operation":"clientlogin","response":{"errorcode":2}})");
    Route(R"({"module":"cmanm","operation":"reclientlogin","response":{"errorcode":0}})");
    Route(R"({"module":"cmanm","operation":"reclientlogin","response":{"errorcode":4}})");
    EXPECT_EQ(m_parts.session.m_nReplays, 0);
    EXPECT_TRUE(m_parts.session.m_logins.empty());
    Route(R"({"module":"cmanm","operation":"clientlogin","response":{"errorcode":0,"clientid":3}})");
    EXPECT_EQ(m_parts.session.m_nReplays, 1);
    EXPECT_EQ(m_parts.login.ClientID(), 3u);
    Route(R"({"module":"cmanm","operation":"reclientlogin","response":{"errorcode":600}})");
    EXPECT_EQ(m_parts.session.m_logins, std::vector<bool>{true});
    EXPECT_TRUE(m_parts.login.IsFullLogin());
    // A keep-alive's answer ends the silence.
    m_parts.login.CountSilentSecond();
    Route(R"({"module":"cmanm","operation":"keeplive"})");
    EXPECT_EQ(m_parts.login.CountSilentSecond(), 1);
}
