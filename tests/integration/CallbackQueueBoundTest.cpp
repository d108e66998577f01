// A slow application against a gateway that pushes faster than it takes: the callback queue's
// bound holds back the gateway, without losing a message or closing the connection.
#include <string>

#include <gtest/gtest.h>

#include "common/CallbackGate.h"
#include "common/LoginSimFixture.h"

namespace {

class CallbackQueueBound : public LoginSimFixture {
protected:
    static Json::Value Alarm(int n) {
        return JsonOf(R"({"module":"alarmpub","operation":"pubevent",)"
                      R"("parameter":{"z":1,"d":[{"y":1,"n":)" +
                      std::to_string(n) + "}]}}");
    }
    size_t RoutedAlarms() { return m_capture.Matching("\"operation\":\"pubevent\"").size(); }

    // The session's default callback: it outlives the session, which the fixture ends.
    CallbackGate m_gate{{CB_ALARM}};
};

}  // namespace

TEST_F(CallbackQueueBound, FullQueueStopsTheReadsWithoutSilenceClosingAndLosesNothing) {
    // Keep-alives every second, silent for too long after six without data.
    m_login.SetKeepLive(2);
    TimeScale fast(20);
    Json::Value extra;
    extra["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&CallbackGate::Callback));
    extra["userdata"] = Json::UInt64(m_gate.UserData());
    extra["cbqueuemsgs"] = 4;
    ASSERT_EQ(Run(LoginCommand(extra)), RC_OK);
    ASSERT_TRUE(m_gate.m_recorder.WaitFor(CB_LOGIN_OK));

    const int kFirst = 10, kAll = 20;
    for (int n = 0; n < kFirst; ++n) ASSERT_TRUE(m_gateway.Push(Alarm(n)));
    ASSERT_TRUE(Eventually([&] { return m_capture.Contains("callback queue full ("); }));
    const size_t routed = RoutedAlarms();
    EXPECT_GE(routed, 4u);
    for (int n = kFirst; n < kAll; ++n) ASSERT_TRUE(m_gateway.Push(Alarm(n)));
    // Ten keep-alive intervals pass while the application is stuck: nothing more is read,
    // and the silence that follows is not held against the gateway.
    const size_t keepAlives = m_login.KeepAlives();
    ASSERT_TRUE(Eventually([&] { return m_login.KeepAlives() >= keepAlives + 10; }));
    EXPECT_EQ(RoutedAlarms(), routed);
    EXPECT_FALSE(m_capture.Contains("too long time no data!"));

    m_gate.Open();
    ASSERT_TRUE(m_gate.m_recorder.WaitFor(CB_ALARM, kAll));
    int next = 0;
    for (const SessionRecorder::Call &call : m_gate.m_recorder.Calls()) {
        if (call.kind != CB_ALARM) continue;
        EXPECT_EQ(JsonOf(call.data.c_str())[0]["n"], next++);
    }
    EXPECT_EQ(m_gate.m_recorder.Count(CB_DISCONNECTED), 0u);
    EXPECT_EQ(m_gateway.Connections(), 1u);
    EXPECT_NE(FileText("TarvoLog_ERROR.txt").find("callback queue has room ("), std::string::npos);
}
