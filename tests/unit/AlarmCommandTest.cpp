// The alarm commands without a gateway: their requests, entry checks and what they store.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "commands/AlarmRequests.h"
#include "commands/RecvAlarmAndQueryCommand.h"
#include "common/CommandTestKit.h"
#include "common/DebugCapture.h"
#include "common/SessionOptionsKit.h"

namespace {

// One row of the table below. pszParam is the caller's "param" as JSON text. pszParameter is
// parsed before it is compared, so the order of members and the line breaks in the raw strings do
// not count, but a member expected as null must be present: leaving it out is a mismatch.
struct SRequestCase {
    const SRequestKind *pKind;
    const char *pszParam;
    // Matters only to the rows of the receive requests. Given {"sdktype":7}, a value of 1 writes 1
    // over the caller's 7, while 2 leaves the 7. With 0 and no "sdktype" from the caller, none is
    // added.
    int32_t nSdkType;
    const char *pszParameter;  // what the request's "parameter" must be
};

// The expected texts spell this value out as "operator", so a change here has to be made in them
// too. The row whose caller sends "userid":"intruder" shows that this name replaces the caller's.
const char kUser[] = "operator";

}  // namespace

// The rows fix what happens to missing, mistyped and unknown members. A missing one becomes null
// or the command's default. A "dealtype" of "2" is a string and gives 0, while true gives 1; a
// "curcount" of 5000000000 does not fit in 32 bits and falls back to 100; an "id" of 7 becomes "".
// Unknown members such as "x" or "extra" are passed on by the subscribe, receive and push
// registration requests, but the stop request drops both "extra" and "lantype".
TEST(AlarmRequests, ParameterOfEachCommand) {
    const SRequestCase cases[] = {
        {&g_AddAlarmSubRequest, R"({"gidl":[1,2]})", 0,
         R"({"gidl":[1,2],"didl":null,"alarmtypel":null,"userid":"operator"})"},
        {&g_AddAlarmSubRequest, R"({"userid":"intruder","x":{"y":1}})", 0,
         R"({"x":{"y":1},"gidl":null,"didl":null,"alarmtypel":null,"userid":"operator"})"},
        {&g_DelAlarmSubRequest, R"({"didl":["d1"],"alarmtypel":[3]})", 0,
         R"({"gidl":null,"didl":["d1"],"alarmtypel":[3],"userid":"operator"})"},
        {&g_QueryAlarmSubRequest, R"({"alarmtypel":[3]})", 0,
         R"({"alarmtypel":[3],"gidl":null,"didl":null,"userid":"operator"})"},
        {&g_DealAlarmRequest, R"({"alarmidl":["a1"],"dealtype":"2"})", 0,
         R"({"alarmidl":["a1"],"dealtype":0,"alarmdes":null,"alarmtype":null,"didl":null,
             "userid":"operator"})"},
        {&g_DealAlarmRequest, R"({"dealtype":true,"alarmdes":"seen"})", 0,
         R"({"alarmidl":null,"dealtype":1,"alarmdes":"seen","alarmtype":null,"didl":null,
             "userid":"operator"})"},
        {&g_OfflineAlarmRequest, R"({"timeout":30,"starttime":"t"})", 0,
         R"({"timeout":30,"starttime":"t","idlist":null,"grade":0,"dealtype":0,"curcount":100,
             "pageindex":0,"userid":"operator"})"},
        // The command gives the query a "timeout" always (30 unless told).
        {&g_OfflineAlarmRequest, R"({"grade":2,"curcount":5000000000,"pageindex":3})", 0,
         R"({"idlist":null,"grade":2,"dealtype":0,"curcount":100,"pageindex":3,"timeout":null,
             "userid":"operator"})"},
        {&g_OfflineAlarmRequest, R"({"timeout":9,"block":1,"callback":7,"userdata":8})", 0,
         R"({"idlist":null,"grade":0,"dealtype":0,"curcount":100,"pageindex":0,"timeout":9,
             "userid":"operator"})"},
        // The library's own options are not copied with "param".
        {&g_AddAlarmSubRequest, R"({"gidl":[1],"block":1,"timeout":5,"callback":7,"userdata":8})",
         0, R"({"gidl":[1],"didl":null,"alarmtypel":null,"userid":"operator"})"},
        {&g_RecvAlarmRequest, R"({"type":1,"extra":2})", 0,
         R"({"type":1,"extra":2,"id":null,"pnum":null,"lantype":null,"userid":"operator"})"},
        {&g_RecvAlarmRequest, R"({"sdktype":7})", 1,
         R"({"sdktype":1,"type":null,"id":null,"pnum":null,"lantype":null,"userid":"operator"})"},
        {&g_RecvAlarmRequest, R"({"sdktype":7})", 2,
         R"({"sdktype":7,"type":null,"id":null,"pnum":null,"lantype":null,"userid":"operator"})"},
        {&g_StopRecvAlarmRequest, R"({"type":1,"lantype":1,"extra":2})", 0,
         R"({"type":1,"id":null,"pnum":null,"userid":"operator"})"},
        {&g_PushRegRequest, R"({"extra":2})", 0,
         R"({"extra":2,"type":6,"id":"","pnum":"","lantype":0,"userid":"operator"})"},
        {&g_PushRegRequest, R"({"type":2,"id":7,"pnum":"p","lantype":1})", 0,
         R"({"type":2,"id":"","pnum":"p","lantype":1,"userid":"operator"})"},
        {&g_PushUnregRequest, R"({})", 0, R"({"type":6,"id":"","pnum":"","userid":"operator"})"},
        {&g_RecvAlarmAndQueryRequest, R"({"type":1,"grade":3})", 1,
         R"({"type":1,"id":null,"pnum":null,"lantype":null,"sdktype":1,"userid":"operator"})"},
    };
    for (const SRequestCase &row : cases) {
        SCOPED_TRACE(row.pszParam);
        const Json::Value message = BuildRequest(*row.pKind, JsonOf(row.pszParam), kUser,
                                                 row.nSdkType);
        EXPECT_EQ(message["module"], "alarmpub");
        EXPECT_EQ(message["operation"], row.pKind->pszOperation);
        EXPECT_EQ(message["parameter"], JsonOf(row.pszParameter));
        // Exactly module, operation and parameter: a fourth member, such as the "saveparam" of the
        // stored alarm query below, would fail here.
        EXPECT_EQ(message.size(), 3u);
    }
}

// This query's defaults differ from those of the offline query above: "dealtype" is 1 instead of 0
// and "curcount" 1000 instead of 100. The timeout, callback and userdata go into "saveparam" and
// stay out of "parameter". A null timeout counts as missing and gives 30, whereas the string "12"
// is kept as a string. A "param" that is an array is treated as if it were empty.
TEST(AlarmRequests, StoredAlarmQueryCarriesItsSaveParam) {
    struct SCase {
        const char *pszCommand;
        const char *pszParameter;
        const char *pszSaveParam;
    } cases[] = {
        {R"({"key":"startrecvalmandquery","param":{"type":1,"callback":5,"userdata":6}})",
         R"({"grade":null,"dealtype":1,"curcount":1000,"pageindex":0,"starttime":null,
             "endtime":null,"latetime":null,"userid":"operator"})",
         R"({"param":{"timeout":30,"callback":5,"userdata":6}})"},
        {R"({"key":"startrecvalmandquery","param":{"timeout":null,"grade":2,"dealtype":0,
             "curcount":9,"starttime":"s","latetime":1}})",
         R"({"grade":2,"dealtype":0,"curcount":9,"pageindex":0,"starttime":"s","endtime":null,
             "latetime":1,"userid":"operator"})",
         R"({"param":{"timeout":30,"callback":null,"userdata":null}})"},
        {R"({"key":"startrecvalmandquery","param":{"timeout":"12"}})",
         R"({"grade":null,"dealtype":1,"curcount":1000,"pageindex":0,"starttime":null,
             "endtime":null,"latetime":null,"userid":"operator"})",
         R"({"param":{"timeout":"12","callback":null,"userdata":null}})"},
        {R"({"key":"startrecvalmandquery","param":[1]})",
         R"({"grade":null,"dealtype":1,"curcount":1000,"pageindex":0,"starttime":null,
             "endtime":null,"latetime":null,"userid":"operator"})",
         R"({"param":{"timeout":30,"callback":null,"userdata":null}})"},
    };
    for (const SCase &row : cases) {
        SCOPED_TRACE(row.pszCommand);
        // Takes the whole command with its "key", where BuildRequest takes only what is inside
        // "param".
        const Json::Value query = BuildStoredAlarmQuery(JsonOf(row.pszCommand), kUser);
        EXPECT_EQ(query["module"], "alarmpub");
        EXPECT_EQ(query["operation"], "queryalarm");
        EXPECT_EQ(query["parameter"], JsonOf(row.pszParameter));
        EXPECT_EQ(query["saveparam"], JsonOf(row.pszSaveParam));
    }
}

// No Initialised object is made here, unlike in the tests that follow, so the commands meet a
// library that has not been set up.
TEST(AlarmCommands, NotInitialisedReturns203BeforeAnythingElse) {
    for (const char *key : {"addalmsub", "delalmsub", "queryalmsub", "dealalarm",
                            "queryofflinealm", "startrecvalm", "startrecvalmandquery",
                            "stoprecvalm", "startpushalm", "stoppushalm", "sendmsg"})
        EXPECT_EQ(Command(key), RC_NOT_INIT) << key;
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
    // "startpushalm" stores its registration even when it cannot be sent, as the last test shows,
    // so a null here proves that the initialisation check comes before the storing.
    EXPECT_TRUE(GetTarvo().Registrations().GetPushReg().isNull());
}

// The library is initialised but has no session at first, so the refusals come from the session
// check and not from the initialisation check.
TEST(AlarmCommands, SessionCheckBeforeAnyRequest) {
    Initialised library;
    DebugCapture capture;
    // Idle: the checked commands build nothing and make no handler.
    for (const char *key : {"addalmsub", "delalmsub", "startrecvalm", "startrecvalmandquery",
                            "stoprecvalm"}) {
        // An arbitrary value that is no result of the call: finding 77 afterwards shows that a
        // refused command does not write to the handle.
        uint32_t handle = 77;
        EXPECT_EQ(Command(key, "{}", &handle), RC_NOT_CONNECTED) << key;
        EXPECT_EQ(handle, 77u) << key;
    }
    uint32_t handle = 77;
    // Called with a handle, because without one this command fails earlier with RC_BAD_COMMAND, as
    // the next test shows.
    EXPECT_EQ(Command("queryofflinealm", "{}", &handle), RC_NOT_CONNECTED);
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
    EXPECT_TRUE(GetTarvo().Registrations().GetOffAlarmQuery().isNull());
    EXPECT_FALSE(capture.Contains("App call Recv Alarm and Query:"));

    // Connecting: 205 from the same check.
    HandlerSession session;
    // The state changes on another thread, so it is polled. Asserted, because before that change
    // the next command would still return RC_NOT_CONNECTED.
    ASSERT_TRUE(Eventually([] { return GetTarvo().GetState() == STATE_CONNECTING; }));
    EXPECT_EQ(Command("addalmsub"), RC_CONNECTING);
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
}

// There is no session here either, yet the result is not RC_NOT_CONNECTED: the missing handle is
// noticed before the session is looked at.
TEST(AlarmCommands, OfflineQueryWithoutHandleOutIs26EvenWhenBlocking) {
    Initialised library;
    DebugCapture capture;
    EXPECT_EQ(Command("queryofflinealm", R"({"block":1})"), RC_BAD_COMMAND);
    EXPECT_TRUE(capture.Contains("Query alarm need pulRet pararmeter!"));
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
}

// Told the request was not sent, the caller never hears of it again, in either form.
TEST(AlarmCommands, UncheckedCommandsWhoseSendFailsLeaveNoHandlerAndTheHandleAsItWas) {
    Initialised library;
    // The first form returns without waiting for an answer, the second blocks for it.
    for (const char *param : {R"({"timeout":3})", R"({"block":1})"}) {
        for (const char *key : {"queryalmsub", "dealalarm", "startpushalm", "stoppushalm"}) {
            // Set afresh for each call, so that a write by one command cannot be hidden by the
            // next.
            uint32_t handle = 4242;
            EXPECT_EQ(Command(key, param, &handle), RC_NOT_CONNECTED) << key << param;
            EXPECT_EQ(handle, 4242u) << key << param;
        }
    }
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
    // The handler must not be left among the retired ones either; checking the live count alone
    // would miss one that was made and then put aside.
    EXPECT_EQ(GetHandlerRegistry().RetiredCount(), 0u);
}

// The result tells only about the sending: RC_NOT_CONNECTED is returned and the registration is
// stored all the same.
TEST(AlarmCommands, PushRegistrationIsStoredWhileIdle) {
    Initialised library;
    // Set without any login, so that the stored request has a user to carry.
    SetCredentials(GetTarvo(), kUser, "secret");
    EXPECT_EQ(Command("startpushalm", R"({"type":2})"), RC_NOT_CONNECTED);
    const Json::Value stored = GetTarvo().Registrations().GetPushReg();
    EXPECT_EQ(stored["operation"], "regpush");
    // The caller's 2 stands in place of the default 6 that the request takes when "type" is
    // missing.
    EXPECT_EQ(stored["parameter"]["type"], 2);
    EXPECT_EQ(stored["parameter"]["userid"], kUser);
}
