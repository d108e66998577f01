// NotifyCallback driven directly, as the callback thread calls it: notices to the connection's
// notify object, alarm messages to the alarm notify object as records.
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/InterfaceObjects.h"
#include "api/NotifyCallback.h"
#include "common/DebugCapture.h"
#include "common/NotifyRecorder.h"
#include "session/CallbackMsg.h"

namespace {

class NotifyCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetIDAConn()->SetNotify(&m_notify);
        GetIAlarm()->SetNotify(&m_notify);
    }
    // The connection and alarm objects outlive the fixture, while the recorder is a member of it.
    // Without this they would keep a pointer to a destroyed object.
    void TearDown() override {
        GetIDAConn()->SetNotify(nullptr);
        GetIAlarm()->SetNotify(nullptr);
    }

    // A message as the callback queue hands it over: the text and its terminating zero.
    static void Deliver(int32_t kind, const char *text = nullptr,
                        uintptr_t user = reinterpret_cast<uintptr_t>(GetIDAConn())) {
        // The length counts the terminating zero, so "{}" is delivered as 3 bytes; a null text
        // goes with length 0.
        NotifyCallback(user, kind, text, text ? int32_t(strlen(text) + 1) : 0);
    }

    NotifyRecorder m_notify;
    DebugCapture m_capture;
};

}  // namespace

// The notices arrive in the order of the calls, and the login answers are passed on as text with
// their final newline kept.
TEST_F(NotifyCallbackTest, ConnectionNoticesReachTheConnectionNotify) {
    Deliver(CB_CONNECTED);
    Deliver(CB_LOGIN_FAILED, "{\"errorcode\":2}\n");
    Deliver(CB_LOGIN_OK, "{\"clientid\":7}\n");
    Deliver(CB_DISCONNECTED);
    // Without its zero the answer is still cut at its length.
    NotifyCallback(reinterpret_cast<uintptr_t>(GetIDAConn()), CB_LOGIN_FAILED, "{}xyz", 2);
    EXPECT_EQ(m_notify.Whats(), (std::vector<std::string>{"connected", "loginfailed", "loginok",
                                                          "disconnected", "loginfailed"}));
    EXPECT_EQ(m_notify.Of("loginfailed")[0].text, "{\"errorcode\":2}\n");
    EXPECT_EQ(m_notify.Of("loginfailed")[1].text, "{}");
}

// The text would be a valid list with one alarm, so the kind alone has to keep it from the alarm
// notify object. Such kinds are dropped without a log line.
TEST_F(NotifyCallbackTest, OtherKindsAreIgnored) {
    for (int32_t kind : {0, -1, int32_t(CB_ALARM_CLASS0), int32_t(CB_RESULT),
                         int32_t(CB_DEV_ONLINE), int32_t(CB_OPERATOR_NOTICE),
                         int32_t(CB_THREAD_START), int32_t(CB_THREAD_END)})
        Deliver(kind, R"([{"alarmid":"a1"}])");
    EXPECT_TRUE(m_notify.Calls().empty());
    EXPECT_TRUE(m_capture.Lines().empty());
}

// Elements of the list that are not objects, here 7 and "a", are skipped without ending the list,
// and a lone text is no record at all. That leaves a1, a2 and a3.
TEST_F(NotifyCallbackTest, PushedRecordsReachOnAlarmOnePerObjectInOrder) {
    Deliver(CB_ALARM, R"([{"alarmid":"a1","cmdype":4,"cmdtype":9,"gps":{"x":1}},7,"a",
                          {"alarmid":"a2","alarmtype":3}])");
    Deliver(CB_ALARM, R"({"alarmid":"a3"})");  // a single record object counts as one
    Deliver(CB_ALARM, R"("a4")");
    const std::vector<SNotifyCall> alarms = m_notify.Of("alarm");
    ASSERT_EQ(alarms.size(), 3u);
    EXPECT_EQ(alarms[0].texts[1], "a1");
    // The 4 is read from the member spelled "cmdype"; the 9 under "cmdtype" does not appear.
    // Missing numbers become 0.
    EXPECT_EQ(alarms[0].numbers, (std::vector<int32_t>{0, 4, 0}));
    EXPECT_EQ(alarms[0].texts[4], "{\"x\":1}\n");
    // An absent structured member arrives as JSON null, not as an empty text.
    EXPECT_EQ(alarms[0].texts[5], "null\n");
    EXPECT_EQ(alarms[1].texts[1], "a2");
    EXPECT_EQ(alarms[1].numbers[0], 3);
    EXPECT_EQ(alarms[2].texts[1], "a3");
}

TEST_F(NotifyCallbackTest, DealNoticeReachesOnAlarmDeal) {
    Deliver(CB_ALARM_NOTICE,
            R"({"user":"alice","aidl":["a1",5,"a2"],"dealtype":2,"time":"t","markinfo":"m"})");
    Deliver(CB_ALARM_NOTICE, R"(["a1"])");  // not an object: nothing
    const std::vector<SNotifyCall> deals = m_notify.Of("deal");
    ASSERT_EQ(deals.size(), 1u);
    // User, time and mark come first, then the alarm ids. The 5 is no text and becomes an empty
    // one, so the ids behind it keep their places.
    EXPECT_EQ(deals[0].texts, (std::vector<std::string>{"alice", "t", "m", "a1", "", "a2"}));
    EXPECT_EQ(deals[0].numbers, (std::vector<int32_t>{2}));
}

TEST_F(NotifyCallbackTest, UnparsableAlarmMessagesAreLoggedAndCallNothing) {
    for (int32_t kind : {int32_t(CB_ALARM), int32_t(CB_ALARM_NOTICE)}) {
        Deliver(kind, "[{\"alarmid\":");
        // Missing data is treated like a broken text: it is logged and calls nothing. Two kinds
        // with two deliveries each give the 4 lines.
        Deliver(kind);  // no data at all
    }
    EXPECT_TRUE(m_notify.Calls().empty());
    const std::vector<std::string> lines = m_capture.Matching("Alarm parse exception :");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("Alarm parse exception :* Line 1"), std::string::npos) << lines[0];
}

TEST_F(NotifyCallbackTest, OnlyTheConnectionObjectIsTakenAsUserData) {
    // Serves only to supply an address that is not the connection object's.
    int other = 0;
    for (uintptr_t user : {uintptr_t(0), reinterpret_cast<uintptr_t>(&other)})
        for (int32_t kind = CB_DISCONNECTED; kind <= CB_ALARM_NOTICE; ++kind)
            Deliver(kind, R"({"alarmid":"a1"})", user);
    EXPECT_TRUE(m_notify.Calls().empty());
    // Two wrong user values times the six kinds from CB_DISCONNECTED to CB_ALARM_NOTICE give 12.
    // The loop counts through the kinds, so it relies on their values being consecutive.
    EXPECT_EQ(m_capture.Matching("Invalid pUser callback!").size(), 12u);
    EXPECT_EQ(m_capture.Lines().size(), 12u);
}

TEST_F(NotifyCallbackTest, WithoutNotifyObjectsNothingIsCalled) {
    GetIDAConn()->SetNotify(nullptr);
    GetIAlarm()->SetNotify(nullptr);
    // The text carries members for both alarm kinds, so neither is passed over for lack of
    // content.
    for (int32_t kind = CB_DISCONNECTED; kind <= CB_ALARM_NOTICE; ++kind)
        Deliver(kind, R"({"alarmid":"a1","aidl":[]})");
    EXPECT_TRUE(m_notify.Calls().empty());
    // The alarm kinds are still parsed: a bad text is still reported.
    Deliver(CB_ALARM, "{");
    EXPECT_TRUE(m_capture.Contains("Alarm parse exception :"));
}

TEST_F(NotifyCallbackTest, WhatANotifyObjectThrowsStaysInTheLibrary) {
    int thrown = 0;
    // Runs before the recorder notes the call, so a call that throws is not recorded. For a1 the
    // counter goes from 0 to 1 and the runtime_error is thrown; for a2 it goes to 2 and the int is
    // thrown; a3 makes it 3 and passes.
    m_notify.m_fnBefore = [&](const SNotifyCall &call) {
        if (call.what == "alarm" && thrown++ == 0) throw std::runtime_error("app failed");
        if (call.what == "alarm" && thrown == 2) throw 42;
        if (call.what == "connected") throw std::bad_alloc();
    };
    Deliver(CB_ALARM, R"([{"alarmid":"a1"},{"alarmid":"a2"},{"alarmid":"a3"}])");
    Deliver(CB_CONNECTED);
    Deliver(CB_LOGIN_OK);
    // Each record is guarded by itself: the failures of a1 and a2 do not cost the application a3,
    // nor the login notice delivered later.
    ASSERT_EQ(m_notify.Of("alarm").size(), 1u);
    EXPECT_EQ(m_notify.Of("alarm")[0].texts[1], "a3");
    EXPECT_EQ(m_notify.Whats().back(), "loginok");
    // A standard exception is logged with its text; the int has none, which leaves the plain line.
    EXPECT_TRUE(m_capture.Contains("Notify object exception:app failed"));
    EXPECT_TRUE(m_capture.Contains("Notify object exception!"));
}

// The replacement happens inside the notify call, on the same thread. SetNotify must therefore not
// wait for that call to end, or it would wait for itself.
TEST_F(NotifyCallbackTest, SetNotifyTakesEffectWithTheNextRecordAndMayBeCalledFromANotify) {
    m_notify.m_fnBefore = [](const SNotifyCall &call) {
        // The size is checked first because other calls may carry fewer texts.
        if (call.texts.size() > 1 && call.texts[1] == "a1") GetIAlarm()->SetNotify(nullptr);
    };
    Deliver(CB_ALARM, R"([{"alarmid":"a1"},{"alarmid":"a2"}])");
    // The call for a1 is completed and recorded although its object was just removed, and a2 finds
    // none, so the object is looked up anew for each record.
    ASSERT_EQ(m_notify.Of("alarm").size(), 1u);
    Deliver(CB_ALARM_NOTICE, R"({"user":"u"})");
    EXPECT_TRUE(m_notify.Of("deal").empty());
    GetIAlarm()->SetNotify(&m_notify);
    Deliver(CB_ALARM_NOTICE, R"({"user":"u"})");
    EXPECT_EQ(m_notify.Of("deal").size(), 1u);
}

// This is what lets an application delete its notify object once SetNotify has returned: a call
// still running on another thread is waited for.
TEST_F(NotifyCallbackTest, SetNotifyReturnsOnlyOnceTheReplacedObjectIsOutOfItsCall) {
    // Set on the callback thread and read on this one, hence atomic.
    std::atomic<bool> entered{false}, finished{false};
    m_notify.m_fnBefore = [&](const SNotifyCall &) {
        entered = true;
        // Long enough for a SetNotify that did not wait to return first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    };
    std::thread callbackThread([] { Deliver(CB_ALARM, R"({"alarmid":"a1"})"); });
    while (!entered) std::this_thread::yield();
    // The loop above has seen the flag set from within the notify call, so this starts while that
    // call is still sleeping or has just ended.
    GetIAlarm()->SetNotify(nullptr);
    // Would be false if SetNotify had returned during the sleep.
    EXPECT_TRUE(finished);
    callbackThread.join();
}

TEST_F(NotifyCallbackTest, ANotifyReplacingItselfWhileAnotherThreadWaitsToReplaceItEndsBoth) {
    NotifyRecorder replacement;
    std::atomic<bool> entered{false}, replacing{false};
    m_notify.m_fnBefore = [&](const SNotifyCall &) {
        entered = true;
        while (!replacing) std::this_thread::yield();
        GetIAlarm()->SetNotify(&replacement);
    };
    std::thread callbackThread([] { Deliver(CB_ALARM, R"({"alarmid":"a1"})"); });
    while (!entered) std::this_thread::yield();
    replacing = true;
    GetIAlarm()->SetNotify(&replacement);
    callbackThread.join();
    m_notify.m_fnBefore = nullptr;
    // The call in progress finished with the object it began with; the next goes to the new one.
    Deliver(CB_ALARM, R"({"alarmid":"a2"})");
    ASSERT_EQ(m_notify.Of("alarm").size(), 1u);
    ASSERT_EQ(replacement.Of("alarm").size(), 1u);
    EXPECT_EQ(replacement.Of("alarm")[0].texts[1], "a2");
    GetIAlarm()->SetNotify(nullptr);
}
