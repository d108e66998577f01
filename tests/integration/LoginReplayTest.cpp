// The application's registrations sent again by the session: all of them after a full login,
// single ones some sweeps after a stream asked for it.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/LoginSimFixture.h"

namespace {

// Holds the thread that writes the first debug line containing `text` while `holdWhen` is
// true, until Release or until `limit` has passed. It stops being the debug sink as it holds,
// so the other threads, which then compose no lines, are not held up by the channel.
class LineGate {
public:
    LineGate(std::string text, std::function<bool()> holdWhen, std::chrono::milliseconds limit)
        : m_strText(std::move(text)), m_holdWhen(std::move(holdWhen)), m_limit(limit) {
        SetDebugSink(&LineGate::Sink, this);
    }
    ~LineGate() {
        Release();
        SetDebugSink(nullptr, nullptr);
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_bHeld; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }

private:
    static void Sink(void *context, const char *line) {
        LineGate *self = static_cast<LineGate *>(context);
        if (!strstr(line, self->m_strText.c_str()) || !self->m_holdWhen()) return;
        SetDebugSink(nullptr, nullptr);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->m_bHeld = true;
        self->m_changed.notify_all();
        self->m_changed.wait_for(lock, self->m_limit, [self] { return self->m_bReleased; });
    }

    const std::string m_strText;
    const std::function<bool()> m_holdWhen;
    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bReleased = false;
};

class LoginReplayTest : public LoginSimFixture {
protected:
    // Every registration saved and active, as the commands leave them.
    static void SaveRegistrations() {
        CTarvo &session = GetTarvo();
        session.SetRecvAlarmReg(JsonOf(
            R"({"module":"alarmpub","operation":"regalarm","parameter":{"type":1,"userid":"alice"}})"));
        session.SetRecvAlarm(true);
        session.SetOffAlarmQuery(JsonOf(
            R"({"module":"alarmpub","operation":"queryalarm","parameter":{"userid":"alice"},)"
            R"("saveparam":{"key":"startrecvalmandquery","param":{"timeout":40}}})"));
        session.StartDevOnline(nullptr, 0);  // idle: the registration waits for the login
        session.SetGpsSub(JsonOf(
            R"({"module":"alarmpub","operation":"subgps","parameter":{"didl":["d1"]}})"));
        session.SetGpsSubActive(true);
        session.SetPushReg(
            JsonOf(R"({"module":"alarmpub","operation":"regpush","parameter":{"type":6}})"));
        session.SetPushActive(true);
    }

    // Waits until every frame queued so far has reached the gateway.
    void WaitForQueuedFrames() {
        ASSERT_EQ(GetTarvo().SendJsonPacket(SVRTYPE_AS, 0, "{\"operation\":\"marker\"}"), RC_OK);
        ASSERT_TRUE(Eventually([&] { return !FramesOf("marker").empty(); }));
    }

    // Operations and server types of the frames of one connection, the logins left out.
    std::vector<std::string> Sent(size_t connection) {
        std::vector<std::string> sent;
        for (const SimFrame &frame : m_gateway.Frames()) {
            Json::Value message = JsonOf(frame.Text());
            const std::string operation = message["operation"].asString();
            if (frame.connection != connection || message["module"] == "cmanm") continue;
            sent.push_back(operation + "/" + std::to_string(frame.ServerType()));
        }
        return sent;
    }
};

const std::string kAS = "/" + std::to_string(SVRTYPE_AS);
const std::string kOS = "/" + std::to_string(SVRTYPE_OS);

}  // namespace

TEST_F(LoginReplayTest, FullLoginReplaysEveryActiveRegistrationInOrder) {
    SaveRegistrations();
    LogIn();
    const std::vector<std::string> expected = {"regalarm" + kAS, "queryalarm" + kAS,
                                               "regols" + kOS, "subgps" + kAS, "regpush" + kAS};
    ASSERT_TRUE(Eventually([&] { return Sent(0).size() >= expected.size(); }));
    EXPECT_EQ(Sent(0), expected);
    const std::vector<SimFrame> regols = FramesOf("regols");
    ASSERT_EQ(regols.size(), 1u);
    EXPECT_EQ(regols[0].Text(),
              "{\"module\":\"ols\",\"operation\":\"regols\",\"parameter\":{\"iszip\":1,"
              "\"userid\":\"alice\"}}\n");
    // The saved query goes out whole, its saved parameters included.
    EXPECT_NE(FramesOf("queryalarm")[0].Text().find("\"saveparam\""), std::string::npos);

    // A relogin on the next connection replays nothing.
    m_gateway.CloseConnections();
    ASSERT_TRUE(Eventually([&] { return m_login.Relogins() == 1 && GetTarvo().IsLoggedIn(); }));
    ASSERT_EQ(GetTarvo().SendJsonPacket(SVRTYPE_AS, 0, "{\"operation\":\"marker\"}"), RC_OK);
    ASSERT_TRUE(Eventually([&] { return !Sent(1).empty(); }));
    EXPECT_EQ(Sent(1), std::vector<std::string>{"marker" + kAS});
}

// A blocking login returns once the replay is queued: a registration that the application
// makes as soon as it returns comes after the replayed one and is not replayed again.
TEST_F(LoginReplayTest, BlockingLoginReturnsWithTheReplayQueued) {
    SaveRegistrations();
    // Were the replay to run after the login shows accepted, it would be held here.
    LineGate gate("ReConn send recv alarm message!",
                  [] { return GetTarvo().GetLoginStatus() == LOGIN_OK; },
                  std::chrono::seconds(30));
    const size_t before = GetHandlerRegistry().LiveCount();
    Json::Value block;
    block["block"] = 1;
    ASSERT_EQ(Run(LoginCommand(block)), RC_OK);
    // The login's handler and one for each of the five replayed frames.
    EXPECT_EQ(GetHandlerRegistry().LiveCount() - before, 6u);
    gate.Release();

    ASSERT_EQ(Run(R"({"key":"dyngpssub","param":{"didl":["d-new"]}})"), RC_OK);
    ASSERT_EQ(Run(R"({"key":"startrecvalm","param":{"type":2}})"), RC_OK);
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK));
    WaitForQueuedFrames();
    const std::vector<SimFrame> subscriptions = FramesOf("subgps");
    ASSERT_EQ(subscriptions.size(), 2u);
    EXPECT_NE(subscriptions[0].Text().find("\"d1\""), std::string::npos);
    EXPECT_NE(subscriptions[1].Text().find("\"d-new\""), std::string::npos);
    const std::vector<SimFrame> alarms = FramesOf("regalarm");
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_NE(alarms[1].Text().find("\"type\":2"), std::string::npos);
}

// A registration made while the replay runs is not overtaken by the replay of the old one.
TEST_F(LoginReplayTest, RegistrationDuringTheReplayGoesOutAfterIt) {
    TimeScale fast(20);
    LogIn();
    ASSERT_EQ(Run(R"({"key":"dyngpssub","param":{"didl":["d-old"]}})"), RC_OK);
    ASSERT_TRUE(Eventually([&] { return FramesOf("subgps").size() == 1; }));
    // The next connection logs in fully, and its replay is held as it sends "d-old": long
    // enough for a command that does not wait for it to overtake it.
    m_login.SetReloginCode(600);
    LineGate gate("\"d-old\"", [] { return true; }, std::chrono::milliseconds(250));
    m_gateway.CloseConnections();
    ASSERT_TRUE(gate.WaitHeld());
    std::thread application([&] {
        EXPECT_EQ(Run(R"({"key":"dyngpssub","param":{"didl":["d-new"]}})"), RC_OK);
        gate.Release();
    });
    application.join();

    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, 2));
    WaitForQueuedFrames();
    const std::vector<SimFrame> subscriptions = FramesOf("subgps");
    ASSERT_EQ(subscriptions.size(), 3u);
    EXPECT_NE(subscriptions[1].Text().find("\"d-old\""), std::string::npos);
    EXPECT_NE(subscriptions[2].Text().find("\"d-new\""), std::string::npos);
}

// A registration sent after the login message reaches the gateway after the login: the
// login's replay does not send it a second time.
TEST_F(LoginReplayTest, RegistrationSentBeforeTheLoginAnswerIsNotReplayed) {
    LineGate gate("\"operation\":\"clientlogin\",\"response\"", [] { return true; },
                  std::chrono::seconds(30));
    ASSERT_EQ(Run(LoginCommand()), RC_OK);
    ASSERT_TRUE(gate.WaitHeld());  // the answer has come and waits to be read
    ASSERT_EQ(Run(R"({"key":"dyngpssub","param":{"didl":["d1"]}})"), RC_OK);
    gate.Release();
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK));
    WaitForQueuedFrames();
    EXPECT_EQ(FramesOf("subgps").size(), 1u);
}

TEST_F(LoginReplayTest, InactiveRegistrationsAreNotReplayed) {
    SaveRegistrations();
    GetTarvo().SetRecvAlarm(false);
    GetTarvo().StopDevOnline();
    GetTarvo().SetPushActive(false);
    LogIn();
    ASSERT_TRUE(Eventually([&] { return !Sent(0).empty(); }));
    EXPECT_EQ(Sent(0), std::vector<std::string>{"subgps" + kAS});
}

TEST_F(LoginReplayTest, MarkedRegistrationIsSentAgainSixteenSweepsLater) {
    SaveRegistrations();
    GetTarvo().SetRecvAlarm(false);  // marked, but switched off: not sent again
    LogIn();
    ASSERT_TRUE(Eventually([&] { return Sent(0).size() >= 3; }));  // regols, subgps, regpush
    m_gateway.ClearFrames();

    plat::SetTimeScale(50);
    const uint32_t start = GetTick();
    GetTarvo().SetRedoMark(REDO_RECV_ALARM);
    GetTarvo().SetRedoMark(REDO_GPS);
    ASSERT_TRUE(Eventually([&] { return !Sent(0).empty(); }));
    EXPECT_GE(GetTick() - start, 15000u);
    EXPECT_EQ(Sent(0), std::vector<std::string>{"subgps" + kAS});
    EXPECT_FALSE(GetTarvo().Registrations().ReadRedoMark(REDO_GPS));
    EXPECT_FALSE(GetTarvo().Registrations().ReadRedoMark(REDO_RECV_ALARM));
}

TEST_F(LoginReplayTest, UninitThenInitForgetsTheOldSession) {
    SaveRegistrations();
    LogIn();
    ASSERT_TRUE(Eventually([&] { return !FramesOf("regpush").empty(); }));
    ASSERT_NE(GetTarvo().GetClientID(), 0u);
    ASSERT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);
    ASSERT_EQ(Run("{\"key\":\"init\"}"), RC_OK);
    m_gateway.ClearFrames();

    // A new login starts as the first one after loading did: no client id in its frames, and
    // nothing of the old registrations sent again.
    ASSERT_EQ(Run(LoginCommand()), RC_OK);
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, 2));
    const std::vector<SimFrame> logins = FramesOf("clientlogin");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].sid, 0u);
    ASSERT_EQ(GetTarvo().SendJsonPacket(SVRTYPE_AS, 0, "{\"operation\":\"marker\"}"), RC_OK);
    ASSERT_TRUE(Eventually([&] { return !FramesOf("marker").empty(); }));
    for (const SimFrame &frame : m_gateway.Frames()) {
        const Json::Value message = JsonOf(frame.Text());
        EXPECT_TRUE(message["module"] == "cmanm" || message["operation"] == "marker")
            << frame.Text();
    }
}
