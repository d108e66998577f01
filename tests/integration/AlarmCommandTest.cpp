// The alarm commands against the simulator: what the alarm server keeps and sends back, and
// the cases where a command does more than send its request.
#include <algorithm>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/CommandSimFixture.h"

namespace {

// Sends alarm commands through the library to a simulated gateway and checks them from several
// sides: the result code, the frames the gateway received, the callbacks, and the state kept by
// the session and by the simulated alarm server. Each test logs in first, and an answer plan has
// to be set before the command it is meant for. Commands sent without blocking may return before
// their frame arrives, so the tests wait for the frame or the callback before they look at its
// effects.
class AlarmCommand : public CommandSimFixture {
protected:
    // A blocking command's answer; the result code through `result`.
    Json::Value Blocking(const std::string &key, Json::Value param, int32_t &result,
                         uint32_t *pulRet = nullptr) {
        // The parameters are taken by value, so setting the flag leaves the caller's object as it
        // was.
        param["block"] = 1;
        char out[8192] = "";
        result = Cmd(key, param, pulRet, out, sizeof out);
        return JsonOf(out);
    }

    // Every frame queued before this one has reached the gateway once it is there.
    void SyncWithGateway() {
        // Counted before the sending, so that an earlier subscription query can't satisfy the
        // wait. Tests that expect a frame not to be sent call this first; otherwise they might
        // look before it had time to arrive.
        const size_t before = FramesOf("qalarmsub").size();
        ASSERT_EQ(Cmd("queryalmsub", Json::Value(Json::objectValue)), RC_OK);
        WaitForMessages("qalarmsub", before + 1);
    }

    static Json::Value Alarm(const std::string &id, int y = 1) {
        Json::Value record(Json::objectValue);
        record["alarmid"] = id;
        record["devid"] = "d1";
        record["y"] = y;
        return record;
    }
};

}  // namespace

TEST_F(AlarmCommand, SubscriptionsAreKeptPerUser) {
    LogIn();
    int32_t result = -1;
    Blocking("addalmsub", JsonOf(R"({"gidl":[1,2],"didl":["d1"],"alarmtypel":[3]})"), result);
    EXPECT_EQ(result, RC_OK);
    // The request names bob, yet the list that shrinks is the logged-in user's, from [1,2] to [2];
    // bob's stays empty.
    Blocking("delalmsub", JsonOf(R"({"gidl":[1],"userid":"bob"})"), result);
    EXPECT_EQ(result, RC_OK);
    const Json::Value subscriptions = Blocking("queryalmsub", JsonOf("{}"), result);
    EXPECT_EQ(result, RC_OK);
    EXPECT_EQ(subscriptions["gidl"], JsonOf("[2]"));
    EXPECT_EQ(subscriptions["didl"], JsonOf(R"(["d1"])"));
    EXPECT_EQ(subscriptions["alarmtypel"], JsonOf("[3]"));
    EXPECT_EQ(m_services.Alarms().Subscriptions("bob")["gidl"], JsonOf("[]"));
}

TEST_F(AlarmCommand, PushedAlarmsAndDealNoticesReachTheDefaultCallback) {
    LogIn();
    ASSERT_EQ(Cmd("startrecvalm", Json::Value(Json::objectValue)), RC_OK);
    WaitForMessages("regalarm");
    // True has the alarm pushed to the receiver; the tests of stored alarms pass false and fetch
    // them by a query.
    ASSERT_TRUE(m_services.Alarms().AddAlarm(Alarm("a1"), true));
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM));
    // The first index picks the callback's call, the second the record, since alarms are delivered
    // as an array.
    EXPECT_EQ(DataOf(CB_ALARM)[0][0]["alarmid"], "a1");

    int32_t result = -1;
    Blocking("dealalarm", JsonOf(R"({"alarmidl":["a1"],"dealtype":2,"alarmdes":"seen"})"),
             result);
    EXPECT_EQ(result, RC_OK);
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM_NOTICE));
    // The notice has its own field names: the command's alarmidl comes back as aidl and its
    // alarmdes as markinfo.
    const Json::Value notice = DataOf(CB_ALARM_NOTICE)[0];
    EXPECT_EQ(notice["aidl"], JsonOf(R"(["a1"])"));
    EXPECT_EQ(notice["dealtype"], 2);
    EXPECT_EQ(notice["user"], kUser);
    EXPECT_EQ(notice["markinfo"], "seen");
}

TEST_F(AlarmCommand, OfflineQueryWaitsThirtySecondsUnlessToldAndPagesTheHeldAlarms) {
    LogIn();
    for (const char *id : {"a1", "a2", "a3"}) m_services.Alarms().AddAlarm(Alarm(id), false);
    uint32_t handle = 0;
    ASSERT_EQ(Cmd("queryofflinealm", JsonOf(R"({"curcount":2,"pageindex":1})"), &handle), RC_OK);
    {
        // The guard keeps the handle's object in place while its timeout is read; the block ends
        // the hold before the next query starts.
        CBusyGuard hold = GetHandlerRegistry().Hold(handle);
        ASSERT_TRUE(hold);
        EXPECT_EQ(hold->GetTimeout(), 30u);
    }
    const Json::Value sent = WaitForMessages("queryalarm")[0];
    EXPECT_EQ(sent["parameter"]["timeout"], 30);
    EXPECT_EQ(sent["parameter"]["curcount"], 2);

    int32_t result = -1;
    uint32_t blockingHandle = 0;
    const Json::Value page = Blocking("queryofflinealm", JsonOf(R"({"curcount":2,"pageindex":1,
        "timeout":null})"), result, &blockingHandle);
    EXPECT_EQ(result, RC_OK);
    // The page holds two of the three alarms, beginning with a3, the last one added, while the
    // total still counts three.
    ASSERT_EQ(page["d"].size(), 1u);
    EXPECT_EQ(page["d"][0]["alarmid"], "a3");
    EXPECT_EQ(page["total"], 3);

    // Still 26 without a handle out, blocking or not, and nothing is sent.
    EXPECT_EQ(Cmd("queryofflinealm", JsonOf(R"({"block":1})")), RC_BAD_COMMAND);
    // The refused commands came before this exchange, so a query from either would have arrived by
    // now. The two frames counted are those of the earlier, accepted queries.
    SyncWithGateway();
    EXPECT_EQ(FramesOf("queryalarm").size(), 2u);
}

TEST_F(AlarmCommand, PushRegistrationMadeWhileIdleIsSentAfterTheLogin) {
    LogIn();
    ASSERT_EQ(Run(R"({"key":"logoutserver"})"), RC_OK);
    // The call reports that there is no connection, but the registration is kept and marked
    // active, which is what lets the next login send it.
    EXPECT_EQ(Cmd("startpushalm", JsonOf(R"({"type":3,"id":"x"})")), RC_NOT_CONNECTED);
    EXPECT_TRUE(GetTarvo().Registrations().IsPushActive());
    ASSERT_EQ(Run(LoginCommand()), RC_OK);
    const Json::Value sent = WaitForMessages("regpush")[0];
    const std::vector<std::string> operations = Operations();
    const auto push = std::find(operations.begin(), operations.end(), "regpush");
    // Two logins stand before the registration, the first one and the one after the logout, so it
    // went out on the new session.
    EXPECT_EQ(std::count(operations.begin(), push, "clientlogin"), 2);
    EXPECT_EQ(sent["parameter"], JsonOf(R"({"type":3,"id":"x","pnum":"","lantype":0,
                                             "userid":"alice"})"));
    // The gateway keeps the frame before its service handles it.
    EXPECT_TRUE(Eventually([&] { return m_services.Alarms().Pushing(kUser).isObject(); }));
}

TEST_F(AlarmCommand, PushEndsWithDefaultsAndARefusedBlockingStartTurnsItOff) {
    LogIn();
    ASSERT_EQ(Cmd("stoppushalm", JsonOf("{}")), RC_OK);
    // With no parameters given, type becomes 6, id and pnum become empty strings, and the user is
    // the one logged in.
    EXPECT_EQ(WaitForMessages("unregpush")[0]["parameter"],
              JsonOf(R"({"type":6,"id":"","pnum":"","userid":"alice"})"));
    EXPECT_FALSE(GetTarvo().Registrations().IsPushActive());

    // The last number is the error code the simulator answers with. The caller doesn't see this 9:
    // the blocking call runs out its one second instead.
    m_services.Responder().SetPlan("alarmpub", "regpush", {SIM_ANSWER_ERROR, 0, 9});
    int32_t result = -1;
    Blocking("startpushalm", JsonOf(R"({"timeout":1})"), result);
    EXPECT_EQ(result, RC_TIMEOUT);  // a refused push registration is never taken as answered
    // The failed start clears the active flag but leaves the stored request in place, so the two
    // have to be checked separately.
    EXPECT_FALSE(GetTarvo().Registrations().IsPushActive());
    EXPECT_EQ(GetTarvo().Registrations().GetPushReg()["operation"], "regpush");
}

TEST_F(AlarmCommand, RecvAndQueryWithAnUnansweredRegistrationSendsNoQuery) {
    LogIn();
    m_services.Responder().SetPlan("alarmpub", "regalarm", {SIM_ANSWER_NONE, 0, 0});
    int32_t result = -1;
    uint32_t handle = 0;
    Blocking("startrecvalmandquery", JsonOf(R"({"timeout":1,"type":2})"), result, &handle);
    EXPECT_EQ(result, RC_TIMEOUT);
    // The caller gets a handle even though the wait on it timed out.
    EXPECT_NE(handle, 0u);
    // Receiving counts as on from the request itself, without an answer, whereas the query depends
    // on the answer: it is neither sent nor stored for later.
    EXPECT_TRUE(GetTarvo().Registrations().IsRecvAlarm());
    EXPECT_FALSE(GetTarvo().IsAlarmHeld());
    SyncWithGateway();
    EXPECT_TRUE(FramesOf("queryalarm").empty());
    EXPECT_TRUE(GetTarvo().Registrations().GetOffAlarmQuery().isNull());
    EXPECT_TRUE(m_capture.Contains("App call Recv Alarm and Query:"));
    EXPECT_NE(FileText("TarvoLog_INFO.txt").find("App call Recv Alarm and Query:{"),
              std::string::npos);
}

TEST_F(AlarmCommand, RecvAndQueryDeliversTheStoredAlarmsByCallback) {
    LogIn();
    for (const char *id : {"a1", "a2"}) m_services.Alarms().AddAlarm(Alarm(id), false);
    int32_t result = -1;
    Json::Value param = WithCallback(JsonOf(R"({"type":2,"grade":1,"userid":"bob"})"));
    Blocking("startrecvalmandquery", param, result);
    EXPECT_EQ(result, RC_OK);

    const std::vector<Json::Value> registration = WaitForMessages("regalarm");
    // The registration goes out for the logged-in user although the parameters name bob. Fields
    // that were not given are sent as null here, unlike the defaults a push registration fills in.
    EXPECT_EQ(registration[0]["parameter"], JsonOf(R"({"type":2,"id":null,"pnum":null,
        "lantype":null,"userid":"alice"})"));
    const Json::Value query = WaitForMessages("queryalarm")[0];
    EXPECT_EQ(query["parameter"]["grade"], 1);
    // The page size used when the command names none.
    EXPECT_EQ(query["parameter"]["curcount"], 1000);
    // The saved options go out without the addresses; the session keeps them for the query's
    // next sending.
    EXPECT_EQ(query["saveparam"], JsonOf(R"({"param":{"timeout":30,"callback":0,"userdata":0}})"));
    const Json::Value stored = GetTarvo().Registrations().GetOffAlarmQuery();
    EXPECT_EQ(stored["parameter"], query["parameter"]);
    // The stored copy must keep the real callback and user data, because the frame carries zeros
    // in their place.
    EXPECT_EQ(stored["saveparam"]["param"]["callback"].asUInt64(), param["callback"].asUInt64());
    EXPECT_EQ(stored["saveparam"]["param"]["userdata"].asUInt64(), param["userdata"].asUInt64());

    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM));
    const Json::Value records = DataOf(CB_ALARM)[0];
    ASSERT_EQ(records.size(), 2u);
    // The alarms were added without this mark; it tells the application that a record comes from
    // the query and not from a live push.
    for (const Json::Value &record : records) EXPECT_EQ(record["hisalm"], true);
    // The hold may end a little after the callback has run, so its end is waited for.
    EXPECT_TRUE(Eventually([] { return !GetTarvo().IsAlarmHeld(); }));
}

TEST_F(AlarmCommand, StoppingReceivingNeedsErrorCodeZero) {
    LogIn();
    ASSERT_EQ(Cmd("startrecvalm", JsonOf(R"({"type":1})")), RC_OK);
    EXPECT_TRUE(GetTarvo().Registrations().IsRecvAlarm());
    int32_t result = -1;
    m_services.Responder().SetPlan("alarmpub", "unregalarms", {SIM_ANSWER_ERROR, 0, 5});
    Blocking("stoprecvalm", JsonOf("{}"), result);
    // A blocking stop passes the server's own error code on, here 5, and the session goes on
    // receiving.
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(GetTarvo().Registrations().IsRecvAlarm());
    // An empty plan replaces the error, so the same command now succeeds and ends receiving in the
    // session and on the alarm server.
    m_services.Responder().SetPlan("alarmpub", "unregalarms", {});
    Blocking("stoprecvalm", JsonOf("{}"), result);
    EXPECT_EQ(result, RC_OK);
    EXPECT_FALSE(GetTarvo().Registrations().IsRecvAlarm());
    EXPECT_TRUE(m_services.Alarms().Receiving(kUser).isNull());
}
