// A slow application against a gateway that pushes faster than it takes: past the callback
// queue's bound the gateway is still read, so answers that callers wait for pass the messages
// waiting for the callback in the queue's overflow; once the overflow reaches its own bound the
// gateway is held back, without losing a message or closing the connection.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "common/CallbackGate.h"
#include "common/CommandSimFixture.h"

namespace {

class CallbackQueueBound : public CommandSimFixture {
protected:
    static Json::Value Alarm(int n) {
        return JsonOf(R"({"module":"alarmpub","operation":"pubevent",)"
                      R"("parameter":{"z":1,"d":[{"y":1,"n":)" +
                      std::to_string(n) + "}]}}");
    }
    size_t RoutedAlarms() { return m_capture.Matching("\"operation\":\"pubevent\"").size(); }

    // Logs in with `callback` as the default callback and a queue bounded at `messages`.
    void LogInBounded(uint32_t messages, TARVO_CALLBACK callback, uintptr_t userData) {
        Json::Value extra;
        extra["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(callback));
        extra["userdata"] = Json::UInt64(userData);
        extra["cbqueuemsgs"] = messages;
        ASSERT_EQ(Run(LoginCommand(extra)), RC_OK);
        ASSERT_TRUE(m_gate.m_recorder.WaitFor(CB_LOGIN_OK));
    }

    // Pushes the alarms numbered [from, to) and waits until the session has routed them.
    void PushAlarms(int from, int to) {
        for (int n = from; n < to; ++n) ASSERT_TRUE(m_gateway.Push(Alarm(n)));
        ASSERT_TRUE(Eventually([&] { return RoutedAlarms() >= size_t(to); }));
    }

    // The first of `count` alarms in the callback (so that the reader, never having stopped,
    // goes on reading), the others behind it in the queue.
    void PushIntoCallbackThenQueue(int count) {
        PushAlarms(0, 1);
        ASSERT_TRUE(Eventually([&] { return m_gate.Waiting() == 1; }));
        PushAlarms(1, count);
    }

    // The application got `count` alarms, each once, in the order they were pushed.
    void ExpectAlarmsInOrder(int count) {
        ASSERT_TRUE(m_gate.m_recorder.WaitFor(CB_ALARM, size_t(count)));
        int next = 0;
        for (const SessionRecorder::Call &call : m_gate.m_recorder.Calls()) {
            if (call.kind != CB_ALARM) continue;
            EXPECT_EQ(JsonOf(call.data.c_str())[0]["n"], next++);
        }
        EXPECT_EQ(next, count);
    }

    // A blocking request for the position of the one device there is.
    static int32_t AskLastPosition(char *out, uint32_t size) {
        return Cmd("getlastgps", JsonOf(R"({"block":1,"timeout":5,"didl":["d1"]})"), nullptr,
                   out, size);
    }
    void AddPosition() {
        Json::Value gps(Json::objectValue);
        gps["lat"] = 47.1;
        gps["lng"] = 8.5;
        m_services.Gps().AddPosition("d1", gps);  // kept; nobody subscribes to be told
    }

    // The gate's callback that, in its first alarm, once through the gate, makes a blocking
    // request.
    static void TARVO_CALL AskingCallback(uintptr_t userData, int32_t kind, const void *data,
                                          int32_t length) {
        CallbackQueueBound *self = reinterpret_cast<CallbackQueueBound *>(userData);
        CallbackGate::Callback(self->m_gate.UserData(), kind, data, length);
        if (kind != CB_ALARM || self->m_bAsked.exchange(true)) return;
        char out[1024] = "";
        const int32_t result = AskLastPosition(out, sizeof out);
        self->m_strAnsweredInside = out;
        self->m_nAskedInside = result;
    }

    // The session's default callback: it outlives the session, which the fixture ends.
    CallbackGate m_gate{{CB_ALARM}};
    std::atomic<bool> m_bAsked{false};
    // The request's result code, set after its answer.
    std::atomic<int32_t> m_nAskedInside{-1};
    std::string m_strAnsweredInside;
};

}  // namespace

TEST_F(CallbackQueueBound, FullQueueStopsTheReadsWithoutSilenceClosingAndLosesNothing) {
    // Keep-alives every second, silent for too long after six without data.
    m_login.SetKeepLive(2);
    TimeScale fast(20);
    LogInBounded(4, &CallbackGate::Callback, m_gate.UserData());

    const int kFirst = 10, kAll = 20;
    for (int n = 0; n < kFirst; ++n) ASSERT_TRUE(m_gateway.Push(Alarm(n)));
    ASSERT_TRUE(Eventually([&] { return m_capture.Contains("callback queue full ("); }));
    const size_t routed = RoutedAlarms();
    // Four queued and four more in the overflow.
    EXPECT_GE(routed, 8u);
    for (int n = kFirst; n < kAll; ++n) ASSERT_TRUE(m_gateway.Push(Alarm(n)));
    // Ten keep-alive intervals pass while the application is stuck: nothing more is read,
    // and the silence that follows is not held against the gateway.
    const size_t keepAlives = m_login.KeepAlives();
    ASSERT_TRUE(Eventually([&] { return m_login.KeepAlives() >= keepAlives + 10; }));
    EXPECT_EQ(RoutedAlarms(), routed);
    EXPECT_FALSE(m_capture.Contains("too long time no data!"));

    m_gate.Open();
    ExpectAlarmsInOrder(kAll);
    EXPECT_EQ(m_gate.m_recorder.Count(CB_DISCONNECTED), 0u);
    EXPECT_EQ(m_gateway.Connections(), 1u);
    EXPECT_NE(FileText("TarvoLog_ERROR.txt").find("callback queue has room ("), std::string::npos);
}

TEST_F(CallbackQueueBound, RequestsAreAnsweredOnTimeWhileTheQueueIsPastItsBound) {
    LogInBounded(8, &CallbackGate::Callback, m_gate.UserData());
    AddPosition();
    // One alarm in the slow callback and eight queued: the queue is at its bound.
    PushIntoCallbackThenQueue(9);

    const int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // An alarm into the overflow, then requests whose callers wait: each is answered
        // within its wait, blocking and by handle.
        PushAlarms(9 + round, 10 + round);
        char out[1024] = "";
        EXPECT_EQ(AskLastPosition(out, sizeof out), RC_OK);
        EXPECT_EQ(JsonOf(out)["d"][0]["devid"], "d1");
        uint32_t handle = 0;
        ASSERT_EQ(Cmd("getlastgps", JsonOf(R"({"didl":["d1"]})"), &handle), RC_OK);
        out[0] = '\0';
        EXPECT_EQ(Run(HandleCommand("getresult", handle, ",\"block\":1,\"time\":5"), out,
                      sizeof out),
                  RC_OK);
        EXPECT_EQ(JsonOf(out)["d"][0]["devid"], "d1");
    }
    EXPECT_FALSE(m_capture.Contains("callback queue full ("));

    // Once the application catches up, it gets everything in the order it was routed: the
    // alarms, and each by-handle request's delivery behind the alarm pushed before it.
    m_gate.Open();
    ExpectAlarmsInOrder(9 + kRounds);
    ASSERT_TRUE(m_gate.m_recorder.WaitFor(CB_RESULT, kRounds));
    std::vector<int32_t> expected(10, CB_ALARM), kinds;
    for (int round = 1; round < kRounds; ++round) {
        expected.push_back(CB_RESULT);
        expected.push_back(CB_ALARM);
    }
    expected.push_back(CB_RESULT);
    for (int32_t kind : m_gate.m_recorder.Kinds())
        if (kind == CB_ALARM || kind == CB_RESULT) kinds.push_back(kind);
    EXPECT_EQ(kinds, expected);
}

TEST_F(CallbackQueueBound, ABlockingRequestFromInsideTheSlowCallbackIsAnswered) {
    LogInBounded(4, &AskingCallback, reinterpret_cast<uintptr_t>(this));
    AddPosition();
    // One alarm in the callback, four queued and three in the overflow.
    PushIntoCallbackThenQueue(8);
    // The callback asks with the queue past its bound, which nothing drains until it returns.
    m_gate.Open();
    ASSERT_TRUE(Eventually([&] { return m_nAskedInside.load() != -1; }));
    EXPECT_EQ(m_nAskedInside.load(), RC_OK);
    EXPECT_EQ(JsonOf(m_strAnsweredInside)["d"][0]["devid"], "d1");
    EXPECT_FALSE(m_capture.Contains("callback queue full ("));
    ExpectAlarmsInOrder(8);
    EXPECT_EQ(m_gateway.Connections(), 1u);
}

TEST_F(CallbackQueueBound, ABlockingRequestInsideTheCallbackEndsAtOnceWhenTheGatewayIsHeldBack) {
    LogInBounded(4, &AskingCallback, reinterpret_cast<uintptr_t>(this));
    AddPosition();
    // One alarm in the callback, then the queue and its overflow full: reading stops, and only
    // the callback that is to ask would drain the queue.
    PushAlarms(0, 1);
    ASSERT_TRUE(Eventually([&] { return m_gate.Waiting() == 1; }));
    const int kAll = 12;
    for (int n = 1; n < kAll; ++n) ASSERT_TRUE(m_gateway.Push(Alarm(n)));
    ASSERT_TRUE(Eventually([&] { return m_capture.Contains("callback queue full ("); }));
    const auto opened = std::chrono::steady_clock::now();
    m_gate.Open();
    ASSERT_TRUE(Eventually([&] { return m_nAskedInside.load() != -1; }));
    // Refused rather than waiting out its 5 s for an answer that nobody reads.
    EXPECT_EQ(m_nAskedInside.load(), RC_IN_CALLBACK);
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(5));
    ExpectAlarmsInOrder(kAll);
    EXPECT_EQ(m_gateway.Connections(), 1u);
}
