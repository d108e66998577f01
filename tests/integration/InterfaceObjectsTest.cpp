// The interface objects as a C++ application uses them, against the simulator: the commands
// they send, the login and its notices, alarm and deal records through the notify objects,
// and the records read from results.
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"
#include "common/NotifyRecorder.h"
#include "tarvo/TarvoInterfaces.h"

namespace {

// LastCommand() cuts exactly this prefix off a captured line and parses the rest as JSON.
const char kCommandLine[] = "\nTarvo - JsonCommand:";

class InterfaceObjects : public CommandSimFixture {
protected:
    // The notify objects are set before a test logs in, so that even the first "connected" is
    // recorded.
    void SetUp() override {
        CommandSimFixture::SetUp();
        m_conn->SetNotify(&m_notify);
        m_alarm->SetNotify(&m_notify);
    }
    void TearDown() override {
        CommandSimFixture::TearDown();  // the session, and with it its callback thread, ends first
        // m_notify is a member of the test object and dies with it, so the interface objects must
        // not keep pointing to it.
        m_conn->SetNotify(nullptr);
        m_alarm->SetNotify(nullptr);
    }

    // Hides the fixture's own LogIn, so that these tests log in through IDAConn. The buffer is
    // filled with 'x' first: an empty m_answer afterwards proves that the call wrote an empty text
    // and did not just leave the buffer alone.
    int32_t LogIn(const char *password = kPassword, int32_t timeout = 3) {
        m_answer.assign(TARVO_LOGIN_ANSWER_SIZE, 'x');
        const int32_t result = m_conn->loginserver("127.0.0.1", m_gateway.Port(), 0, kUser,
                                                   password, timeout, &m_answer[0],
                                                   uint32_t(m_answer.size()));
        // Cuts the buffer down to the text before its first null. The string's own terminator
        // stops strlen even if the call wrote none.
        m_answer.resize(strlen(m_answer.c_str()));
        return result;
    }

    // The last command that TARVO_JsonCommand received, as its debug line shows it.
    Json::Value LastCommand() {
        const std::vector<std::string> lines = m_capture.Matching(kCommandLine);
        // With nothing captured the result is a null value, which equals none of the expected
        // commands.
        if (lines.empty()) return Json::Value();
        return JsonOf(lines.back().substr(strlen(kCommandLine)));
    }

    // Waits until the request's answer is there; its result code with room for any answer.
    int32_t AnsweredResult(uint32_t handle) {
        // 8 MiB leaves room for the 5 MiB answer of the buffer test, so that RC_BUFFER_SMALL does
        // not hide the request's own result.
        std::vector<char> text(8u * 1024u * 1024u);
        int32_t result = RC_NO_RESULT;
        // If the wait runs out, result is still RC_NO_RESULT, and the caller's assertion on the
        // code fails.
        Eventually([&] {
            result = m_handler->getresult(handle, text.data(), uint32_t(text.size()));
            return result != RC_NO_RESULT;
        });
        return result;
    }

    // A queued "queryalmsub" whose answer's "response" the gateway takes from `response`.
    uint32_t QueryAnsweredWith(const Json::Value &response) {
        // The responder is told to stay silent, so that the gateway's reply is the only answer.
        // Both have to be set before the command goes out.
        m_services.Responder().SetPlan("alarmpub", "qalarmsub", {SIM_ANSWER_NONE, 0, 0});
        m_gateway.SetReply("alarmpub", "qalarmsub", response);
        uint32_t handle = 0;
        EXPECT_EQ(Cmd("queryalmsub", Json::Value(Json::objectValue), &handle), RC_OK);
        return handle;
    }

    // Some fields are left out on purpose: the alarm test also checks what the application gets
    // for missing ones. The id is the part that tells alarms apart.
    static Json::Value Alarm(const std::string &id) {
        Json::Value record = JsonOf(R"({"devid":"d1","y":1,"alarmtype":3,"cmdype":4,
                                        "gps":{"lat":1.5},"time":"2024-01-05 09:07:03"})");
        record["alarmid"] = id;
        return record;
    }

    IDAConn *m_conn = GetIDAConn();
    IAlarm *m_alarm = GetIAlarm();
    IHandler *m_handler = GetIHandler();
    NotifyRecorder m_notify;
    std::string m_answer;
};

}  // namespace

TEST_F(InterfaceObjects, EachOperationSendsItsCommand) {
    ASSERT_EQ(LogIn(), RC_OK);
    const Json::Value login = LastCommand();
    // The callback address cannot be known here, so it is copied from the command itself and
    // checked below to be non-zero. The user data must be the address of the IDAConn object. The
    // password shows as "***" in the debug line.
    EXPECT_EQ(login, JsonOf(R"({"key":"loginserver","param":{"svrip":"127.0.0.1",
        "svrport":)" + std::to_string(m_gateway.Port()) + R"(,"conntype":0,"username":"alice",
        "password":"***","timeout":3,"block":1,"callback":)" +
        login["param"]["callback"].asString() + R"(,"userdata":)" +
        std::to_string(reinterpret_cast<uintptr_t>(m_conn)) + "}}"));
    EXPECT_NE(login["param"]["callback"].asUInt64(), 0u);

    const char *ids[] = {"g1", "g2"};
    const int32_t types[] = {3, -1};
    const STextList idList = {ids, 2};
    const SIntList typeList = {types, 2};
    // The null end time must be sent as "", and the count of 1 must limit the id list to "g1"
    // although the array holds two.
    const SAlarmQuery query = {"2024-01-01", nullptr, {ids, 1}, 1, 2, 3, 40, 5};
    uint32_t handle = 0;
    // Each case pairs a call with the command it must send. The lists cover a count below the
    // array's size and, in delgroupalmsub, a null array with a count of 3, which has to give an
    // empty list. Optional handles are passed as null in some of them.
    const struct {
        std::function<int32_t()> call;
        const char *sent;
    } cases[] = {
        {[&] { return m_conn->init(); }, R"({"key":"init"})"},
        {[&] { return m_alarm->startrecvalm(&handle, 2, "d1", nullptr, 1); },
         R"({"key":"startrecvalm","param":{"id":"d1","lantype":1,"pnum":"","type":2}})"},
        {[&] { return m_alarm->stoprecvalm(nullptr, 2, "d1", "p"); },
         R"({"key":"stoprecvalm","param":{"id":"d1","pnum":"p","type":2}})"},
        {[&] { return m_alarm->clearalarm(idList, typeList, 2, "seen", &handle); },
         R"({"key":"dealalarm","param":{"alarmidl":["g1","g2"],"alarmtype":[3,-1],
             "dealtype":2,"alarmdes":"seen"}})"},
        {[&] { return m_alarm->queryalm(&query, &handle); },
         R"({"key":"queryalm","param":{"starttime":"2024-01-01","endtime":"","idlist":["g1"],
             "grade":1,"deal":2,"atype":3,"curcount":40,"pageindex":5}})"},
        {[&] { return m_alarm->addgroupalmsub(idList, typeList, &handle); },
         R"({"key":"addalmsub","param":{"alarmtypel":[3,-1],"gidl":["g1","g2"]}})"},
        {[&] { return m_alarm->delgroupalmsub({nullptr, 3}, {nullptr, 0}, nullptr); },
         R"({"key":"delalmsub","param":{"alarmtypel":[],"gidl":[]}})"},
        {[&] { return m_alarm->adddevalmsub(idList, {types, 1}, nullptr); },
         R"({"key":"addalmsub","param":{"alarmtypel":[3],"didl":["g1","g2"]}})"},
        {[&] { return m_alarm->deldevalmsub({ids, 1}, typeList, nullptr); },
         R"({"key":"delalmsub","param":{"alarmtypel":[3,-1],"didl":["g1"]}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        // Clearing before each call makes the count of 1 below mean one command for this call.
        m_capture.Clear();
        c.call();
        // Both sides are parsed, so the order of keys and the white space do not matter.
        EXPECT_EQ(LastCommand(), JsonOf(c.sent));
        EXPECT_EQ(m_capture.Matching(kCommandLine).size(), 1u);
    }
    m_capture.Clear();
    // The handle is the one from addgroupalmsub: the later cases pass null and leave it alone.
    EXPECT_EQ(m_handler->closehandle(handle), RC_OK);
    EXPECT_EQ(LastCommand(),
              JsonOf(R"({"key":"closehandle","param":{"handle":)" + std::to_string(handle) + "}}"));
    // The deal reached the gateway as the alarm server's "dealalarm".
    const Json::Value deal = WaitForMessages("dealalarm")[0]["parameter"];
    EXPECT_EQ(deal["alarmidl"], JsonOf(R"(["g1","g2"])"));
    EXPECT_EQ(deal["alarmtype"], JsonOf("[3,-1]"));
    EXPECT_EQ(deal["dealtype"], 2);
    EXPECT_EQ(deal["alarmdes"], "seen");

    // Handles go out unsigned: the largest names no handler, it is no bad command.
    SAlarmRecordList records = {nullptr, 0};
    // The 'x' shows that a failed getresult still empties the text.
    char text[16] = "x";
    EXPECT_EQ(m_handler->getresult(0xFFFFFFFFu, text, sizeof text), RC_BAD_HANDLE);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(m_alarm->getresult(0xFFFFFFFFu, records), RC_BAD_HANDLE);
    EXPECT_EQ(m_handler->closehandle(0xFFFFFFFFu), RC_BAD_HANDLE);
    // A null query sends nothing.
    m_capture.Clear();
    // The refusal comes from the interface object itself, as no command line is captured.
    EXPECT_EQ(m_alarm->queryalm(nullptr, &handle), RC_BAD_COMMAND);
    EXPECT_TRUE(m_capture.Matching(kCommandLine).empty());
    EXPECT_EQ(m_conn->logoutserver(), RC_OK);
    EXPECT_EQ(LastCommand(), JsonOf(R"({"key":"logoutserver"})"));
}

TEST_F(InterfaceObjects, LoginNoticesReachTheConnectionNotify) {
    ASSERT_EQ(LogIn(), RC_OK);
    // A successful login leaves the answer empty; only a refusal fills it.
    EXPECT_EQ(m_answer, "");
    ASSERT_TRUE(m_notify.WaitFor("loginok"));
    EXPECT_EQ(m_notify.Whats(), (std::vector<std::string>{"connected", "loginok"}));
    // Notices come on a callback thread, not on the thread that called loginserver.
    EXPECT_NE(m_notify.Calls()[0].thread, std::this_thread::get_id());

    m_gateway.CloseConnections();
    ASSERT_TRUE(m_notify.WaitFor("disconnected"));

    // In the first case the simulator itself refuses the wrong password with code 2, which becomes
    // RC_LOGIN_REJECTED. In the second the password is right but the set refusal 7 applies, which
    // becomes RC_FAILED. The answer text carries the server's code both times.
    const struct {
        const char *password;
        int refusal;
        int32_t result;
        const char *answer;
    } cases[] = {
        {"wrong", 0, RC_LOGIN_REJECTED, "{\"errorcode\":2}\n"},
        {kPassword, 7, RC_FAILED, "{\"errorcode\":7}\n"},
    };
    size_t failures = 0;
    for (const auto &c : cases) {
        m_login.SetRefusal(c.refusal);
        EXPECT_EQ(LogIn(c.password), c.result) << c.password;
        EXPECT_EQ(m_answer, c.answer);
        // Waiting for the first, then the second failure keeps the notice of an earlier case from
        // passing for this one.
        ASSERT_TRUE(m_notify.WaitFor("loginfailed", ++failures));
        EXPECT_EQ(m_notify.Of("loginfailed").back().text, c.answer);
    }
    // The two refused logins must not add a "loginok".
    EXPECT_EQ(m_notify.Of("loginok").size(), 1u);
}

TEST_F(InterfaceObjects, UnansweredLoginTimesOutWithAnEmptyAnswer) {
    m_login.SetAnswering(false);
    // The scale makes the login's time-out of 1 pass twenty times faster.
    plat::SetTimeScale(20);
    EXPECT_EQ(LogIn(kPassword, 1), RC_TIMEOUT);
    EXPECT_EQ(m_answer, "");
    // The login's own time-out is told as a failed login.
    ASSERT_TRUE(m_notify.WaitFor("loginfailed"));
    // The call's own answer is empty, while the notice carries a text with the cause.
    EXPECT_EQ(m_notify.Of("loginfailed")[0].text,
              "{\"errorcause\":\"login timeout!\",\"errorcode\":1}\n");
    // The connection itself was made; only the login on it went unanswered.
    EXPECT_EQ(m_notify.Whats()[0], "connected");
    EXPECT_TRUE(m_notify.Of("loginok").empty());
}

TEST_F(InterfaceObjects, PushedAndStoredAlarmsReachOnAlarm) {
    ASSERT_EQ(LogIn(), RC_OK);
    ASSERT_EQ(m_alarm->startrecvalm(nullptr, 0, "", "", 0), RC_OK);
    // The alarm may only be added once the registration has reached the gateway, or it could miss
    // the push.
    WaitForMessages("regalarm");
    // True pushes the alarm at once; with false, as below, it is only stored.
    ASSERT_TRUE(m_services.Alarms().AddAlarm(Alarm("a1"), true));
    ASSERT_TRUE(m_notify.WaitFor("alarm"));
    const SNotifyCall pushed = m_notify.Of("alarm")[0];
    // Missing plain texts arrive as "", missing JSON parts as "null" with a newline, and the "gps"
    // object as its JSON text.
    EXPECT_EQ(pushed.texts, (std::vector<std::string>{"d1", "a1", "", "null\n",
                                                      "{\"lat\":1.5}\n", "null\n",
                                                      "2024-01-05 09:07:03"}));
    // 3 is "alarmtype" and 4 is "cmdype", spelled as in the record.
    EXPECT_EQ(pushed.numbers, (std::vector<int32_t>{3, 4, 0}));

    // The stored ones arrive in their order, after the registration that the query follows.
    for (const char *id : {"a2", "a3"}) m_services.Alarms().AddAlarm(Alarm(id), false);
    int32_t result = Cmd("startrecvalmandquery", JsonOf(R"({"type":2})"));
    EXPECT_EQ(result, RC_OK);
    // Four in all: the one pushed before and three from the query.
    ASSERT_TRUE(m_notify.WaitFor("alarm", 4));
    std::vector<std::string> ids;
    for (const SNotifyCall &call : m_notify.Of("alarm")) ids.push_back(call.texts[1]);
    // "a1" comes twice because a pushed alarm is stored too and so is returned again by the query.
    EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a1", "a2", "a3"}));
}

TEST_F(InterfaceObjects, DealNoticesReachOnAlarmDeal) {
    ASSERT_EQ(LogIn(), RC_OK);
    const char *ids[] = {"a1"};
    const int32_t types[] = {3};
    ASSERT_EQ(m_alarm->clearalarm({ids, 1}, {types, 1}, 2, "seen", nullptr), RC_OK);
    ASSERT_TRUE(m_notify.WaitFor("deal"));
    // The texts are user, time, remark, then the alarm ids. The notice of this deal has no time,
    // so the second is empty.
    EXPECT_EQ(m_notify.Of("deal")[0].texts, (std::vector<std::string>{kUser, "", "seen", "a1"}));
    EXPECT_EQ(m_notify.Of("deal")[0].numbers, (std::vector<int32_t>{2}));

    // The 5 among the ids is no string. It must not break the notice or shift the ids around it.
    ASSERT_TRUE(m_services.Responder().Push(JsonOf(R"({"module":"alarmpub",
        "operation":"notilyalarm","response":{"user":"bob","aidl":["a1",5,"a2"],"dealtype":2,
        "time":"2024-01-05 09:07:03","markinfo":"on site"}})")));
    ASSERT_TRUE(m_notify.WaitFor("deal", 2));
    // The 5 became "" and kept its place between "a1" and "a2".
    EXPECT_EQ(m_notify.Of("deal")[1].texts,
              (std::vector<std::string>{"bob", "2024-01-05 09:07:03", "on site", "a1", "", "a2"}));
}

TEST_F(InterfaceObjects, GetResultAppendsTheRecordsOfData) {
    ASSERT_EQ(LogIn(), RC_OK);
    // The middle entry is a number, not an object, so one reading gives two records.
    const uint32_t handle = QueryAnsweredWith(JsonOf(R"({"data":[{"alarmid":"a1","cmdtype":9,
        "cmdype":4,"alarm":{"k":[1]}},3,{"alarmid":"a2"}]})"));
    SAlarmRecordList records = {nullptr, 0};
    ASSERT_EQ(AnsweredResult(handle), RC_OK);
    // Reading does not use the answer up, and each call appends: two rounds of two records make
    // four.
    for (int round = 0; round < 2; ++round) EXPECT_EQ(m_alarm->getresult(handle, records), RC_OK);
    ASSERT_EQ(records.nCount, 4u);
    // Each round starts at an even index: 0 and 1 are from the first, 2 and 3 from the second.
    for (uint32_t i : {0u, 2u}) {
        EXPECT_STREQ(records.ppRecords[i]->alarmid, "a1");
        // The record takes "cmdtype", 9, and not the "cmdype" of 4 beside it.
        EXPECT_EQ(records.ppRecords[i]->cmdtype, 9);
        EXPECT_STREQ(records.ppRecords[i]->alarm, "{\"k\":[1]}\n");
        EXPECT_STREQ(records.ppRecords[i + 1]->alarmid, "a2");
        EXPECT_STREQ(records.ppRecords[i + 1]->gps, "null\n");
    }
    char text[256] = "";
    EXPECT_EQ(m_handler->getresult(handle, text, sizeof text), RC_OK);
    // The raw text still holds all three entries; only the record list leaves out the number.
    EXPECT_EQ(JsonOf(text)["data"].size(), 3u);
    m_alarm->freeresult(records);
    EXPECT_EQ(records.nCount, 0u);
    EXPECT_EQ(records.ppRecords, nullptr);
    // Freeing resets the list to null and 0, so a second call has nothing to release.
    m_alarm->freeresult(records);

    // An answer without "data", or with an error code, adds nothing.
    const struct {
        // The first response has its records under "d", which is not read: success without
        // records. The second has "data", but its error code 5 becomes the result and the entry is
        // not taken.
        const char *response;
        int32_t result;
    } cases[] = {{R"({"d":[{"alarmid":"a1"}]})", RC_OK}, {R"({"errorcode":5,"data":[{}]})", 5}};
    for (const auto &c : cases) {
        const uint32_t other = QueryAnsweredWith(JsonOf(c.response));
        // Waiting here first makes sure that the next call meets the answer and not RC_NO_RESULT.
        ASSERT_EQ(AnsweredResult(other), c.result);
        EXPECT_EQ(m_alarm->getresult(other, records), c.result) << c.response;
        EXPECT_EQ(records.nCount, 0u);
    }
}

TEST_F(InterfaceObjects, ResultsThatDoNotFitGive202AndNothing) {
    ASSERT_EQ(LogIn(), RC_OK);
    // Unanswered yet: no answer, an empty text.
    m_services.Responder().SetPlan("alarmpub", "qalarmsub", {SIM_ANSWER_NONE, 0, 0});
    uint32_t pending = 0;
    ASSERT_EQ(Cmd("queryalmsub", Json::Value(Json::objectValue), &pending), RC_OK);
    char text[64] = "x";
    EXPECT_EQ(m_handler->getresult(pending, text, sizeof text), RC_NO_RESULT);
    EXPECT_STREQ(text, "");

    Json::Value response = JsonOf(R"({"data":[{"alarmid":"a1"}]})");
    // 5 MiB fits the 8 MiB of AnsweredResult but exceeds what IAlarm's getresult can take,
    // although its caller passes no buffer.
    response["data"][0]["alarminfo"] = std::string(5u * 1024u * 1024u, 'i');
    const uint32_t handle = QueryAnsweredWith(response);
    ASSERT_EQ(AnsweredResult(handle), RC_OK);
    SAlarmRecordList records = {nullptr, 0};
    EXPECT_EQ(m_alarm->getresult(handle, records), RC_BUFFER_SMALL);
    // A result that is too large must leave the list untouched, without partial records.
    EXPECT_EQ(records.nCount, 0u);
    // The earlier call emptied the text; the new 'x' lets the last check see that this one does it
    // again.
    strcpy(text, "x");
    EXPECT_EQ(m_handler->getresult(handle, text, sizeof text), RC_BUFFER_SMALL);
    EXPECT_STREQ(text, "");
}

TEST_F(InterfaceObjects, NullNotifyStopsTheCallsNotTheSession) {
    ASSERT_EQ(LogIn(), RC_OK);
    ASSERT_EQ(m_alarm->startrecvalm(nullptr, 0, "", "", 0), RC_OK);
    WaitForMessages("regalarm");
    // Only the alarm object loses its notify; the connection's stays set and reports the break
    // below.
    m_alarm->SetNotify(nullptr);
    ASSERT_TRUE(m_services.Alarms().AddAlarm(Alarm("unseen"), true));
    // Notices come in the order they were queued: once the break is told, the alarm was too.
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_notify.WaitFor("disconnected"));
    // Set again only after "disconnected" was told. Earlier, "unseen" might still be queued and
    // would reach m_notify.
    m_alarm->SetNotify(&m_notify);
    ASSERT_TRUE(m_notify.WaitFor("connected", 2));
    // The connection and the login come back by themselves. The next alarm must wait for the new
    // login, since a bare connection has no session to push to.
    ASSERT_TRUE(Eventually([&] { return m_login.Relogins() == 1; }));
    ASSERT_TRUE(m_services.Alarms().AddAlarm(Alarm("seen"), true));
    ASSERT_TRUE(m_notify.WaitFor("alarm"));
    // A single alarm: "unseen" was dropped, not kept for the next notify object. "seen" arrives
    // without another startrecvalm, so the registration outlasts the break.
    ASSERT_EQ(m_notify.Of("alarm").size(), 1u);
    EXPECT_EQ(m_notify.Of("alarm")[0].texts[1], "seen");
}

TEST_F(InterfaceObjects, ANotifyObjectThatThrowsLeavesTheCallbackThreadRunning) {
    // Set before the login, as the callback thread runs it from the first notice on. It throws a
    // standard exception once and a plain int once, so catching only std::exception would not be
    // enough.
    m_notify.m_fnBefore = [](const SNotifyCall &call) {
        if (call.what == "connected") throw std::runtime_error("application bug");
        if (call.what == "alarm" && call.texts[1] == "a1") throw 1;
    };
    ASSERT_EQ(LogIn(), RC_OK);
    ASSERT_EQ(m_alarm->startrecvalm(nullptr, 0, "", "", 0), RC_OK);
    WaitForMessages("regalarm");
    for (const char *id : {"a1", "a2"}) ASSERT_TRUE(m_services.Alarms().AddAlarm(Alarm(id), true));
    ASSERT_TRUE(m_notify.WaitFor("alarm"));
    // "a1" threw before it was recorded, so "a2" is the first alarm seen.
    EXPECT_EQ(m_notify.Of("alarm")[0].texts[1], "a2");
    // "connected" is missing for the same reason, yet the notices after each throw still arrive.
    EXPECT_EQ(m_notify.Whats(), (std::vector<std::string>{"loginok", "alarm"}));
}

TEST_F(InterfaceObjects, NotifyCallsWhileTheApplicationCallsFromItsOwnThreads) {
    ASSERT_EQ(LogIn(), RC_OK);
    ASSERT_EQ(m_alarm->startrecvalm(nullptr, 0, "", "", 0), RC_OK);
    WaitForMessages("regalarm");
    std::atomic<bool> stop{false};
    // Declared before the threads, and replaced by m_notify at the end, so that no interface
    // object still points to it when it goes out of scope.
    NotifyRecorder other;
    std::thread toggler([&] {
        // Even rounds give the alarm object null and the connection m_notify; odd rounds give both
        // the other recorder.
        for (int i = 0; !stop; ++i) {
            m_alarm->SetNotify(i % 2 ? &other : nullptr);
            m_conn->SetNotify(i % 2 ? &other : &m_notify);
        }
    });
    std::thread caller([&] {
        const char *ids[] = {"g1"};
        SAlarmRecordList records = {nullptr, 0};
        char text[256];
        // Results are ignored: an answer may or may not be there yet. What counts is that
        // commands, reads and closes run alongside the notices.
        while (!stop) {
            uint32_t handle = 0;
            m_alarm->addgroupalmsub({ids, 1}, {nullptr, 0}, &handle);
            m_alarm->getresult(handle, records);
            m_handler->getresult(handle, text, sizeof text);
            m_handler->closehandle(handle);
        }
        // Records pile up over all rounds in a list that only this thread uses, and are freed
        // once.
        m_alarm->freeresult(records);
    });
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(m_services.Alarms().AddAlarm(Alarm("a" + std::to_string(i)), true));
    stop = true;
    toggler.join();
    caller.join();
    // Both threads are joined by now, so nothing can replace these settings before "last" is
    // pushed.
    m_conn->SetNotify(&m_notify);
    m_alarm->SetNotify(&m_notify);
    ASSERT_TRUE(m_services.Alarms().AddAlarm(Alarm("last"), true));
    ASSERT_TRUE(Eventually([&] {
        const std::vector<SNotifyCall> alarms = m_notify.Of("alarm");
        // Alarms still queued from the loop may reach m_notify first, so the newest one is checked
        // and not the number.
        return !alarms.empty() && alarms.back().texts[1] == "last";
    }));
    std::vector<SNotifyCall> calls = m_notify.Calls();
    for (const SNotifyCall &call : other.Calls()) calls.push_back(call);
    // Whichever recorder was set, the calls must come from one callback thread. "last" has
    // arrived, so calls[0] exists.
    for (const SNotifyCall &call : calls) EXPECT_EQ(call.thread, calls[0].thread);
}
