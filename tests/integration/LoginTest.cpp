// Logging in through "loginserver" against the simulator: outcomes, waits, keep-alive, silence
// and the logins that follow a reconnection.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/LoginSimFixture.h"
#include "gateway/SimSilentListener.h"
#include "handlers/HandlerRegistry.h"

namespace {

using LoginTest = LoginSimFixture;

Json::Value Member(const char *name, const Json::Value &value) {
    Json::Value object(Json::objectValue);
    object[name] = value;
    return object;
}

}  // namespace

TEST_F(LoginTest, BlockingLoginAccepted) {
    EXPECT_EQ(Run(LoginCommand(Member("block", 1))), RC_OK);
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_OK);
    EXPECT_EQ(GetTarvo().GetClientID(), m_login.LastClientId());
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK));
    EXPECT_EQ(LastData(CB_LOGIN_OK)["clientid"].asUInt(), m_login.LastClientId());
    // Connected before the answer, started before both.
    EXPECT_EQ(m_recorder.Kinds(),
              (std::vector<int32_t>{CB_THREAD_START, CB_CONNECTED, CB_LOGIN_OK}));

    const std::vector<SimFrame> logins = FramesOf("clientlogin");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].Text(), std::string("{\"module\":\"cmanm\",\"operation\":\"clientlogin\","
                                            "\"parameter\":{\"key\":\"") +
                                    kPassword + "\",\"user\":\"" + kUser + "\"}}\n");
    EXPECT_EQ(logins[0].ServerType(), SVRTYPE_CG);
    EXPECT_EQ(logins[0].sid, 0u);
    EXPECT_NE(logins[0].sn, 0u);
    // Every later frame carries the client id.
    ASSERT_EQ(GetTarvo().SendJsonPacket(SVRTYPE_AS, 0, "{}"), RC_OK);
    ASSERT_TRUE(m_gateway.WaitForFrames(2));
    EXPECT_EQ(m_gateway.Frames().back().sid, m_login.LastClientId());
}

TEST_F(LoginTest, BlockingLoginRefused) {
    const struct {
        const char *password;
        int refusal;
        uint32_t size;
        int32_t result;
        const char *answer;  // what the buffer holds
    } cases[] = {
        {"wrong", 0, 256, RC_LOGIN_REJECTED, "{\"errorcode\":2}\n"},
        {kPassword, 7, 256, RC_FAILED, "{\"errorcode\":7}\n"},
        {kPassword, 2, 256, RC_LOGIN_REJECTED, "{\"errorcode\":2}\n"},
        {kPassword, 7, 16, RC_BUFFER_SMALL, ""},
    };
    for (const auto &c : cases) {
        m_login.SetRefusal(c.refusal);
        Json::Value extra = Member("block", 1);
        extra["password"] = c.password;
        char buffer[256] = {};
        EXPECT_EQ(Run(LoginCommand(extra), buffer, c.size), c.result) << c.password;
        EXPECT_EQ(std::string(buffer), c.answer);
        EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_REFUSED);
        // A refusal makes no further attempts: only the next "loginserver" does.
        EXPECT_FALSE(GetTarvo().IsConnectEnabled());
    }
    EXPECT_TRUE(m_recorder.WaitFor(CB_LOGIN_FAILED, 4));
}

TEST_F(LoginTest, UnansweredBlockingLoginTimesOutAndStopsAttempts) {
    m_login.SetAnswering(false);
    plat::SetTimeScale(20);
    Json::Value extra = Member("block", 1);
    extra["timeout"] = 3;
    const uint32_t start = GetTick();
    EXPECT_EQ(Run(LoginCommand(extra)), RC_TIMEOUT);
    EXPECT_GE(GetTick() - start, 3300u);
    EXPECT_FALSE(GetTarvo().IsConnectEnabled());
    // The connection stays; once it is gone no new one is made.
    EXPECT_EQ(Run("{\"key\":\"isconnect\"}"), RC_OK);
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED));
    // About ten seconds of the session's clock: five attempts' worth.
    EXPECT_FALSE(m_gateway.WaitForConnections(2, 500));
    // The next "loginserver" connects again.
    m_login.SetAnswering(true);
    LogIn();
    EXPECT_EQ(m_gateway.Connections(), 2u);
}

TEST_F(LoginTest, KeepAliveIntervalFollowsTheAnnouncedKeepLive) {
    const struct {
        int keepLive;  // negative: none announced
        int32_t seconds;
    } cases[] = {{-1, 5}, {30, 15}, {1, 5}};
    for (const auto &c : cases) {
        m_login.SetKeepLive(c.keepLive);
        ASSERT_EQ(Run(LoginCommand(Member("block", 1))), RC_OK);
        EXPECT_EQ(GetTarvo().GetKeepAliveSec(), c.seconds) << c.keepLive;
    }
    // Keep-alives go out once logged in, and their answers keep the connection alive far
    // past the silence limit of 6 intervals (30 s of the session's clock). Each new
    // "loginserver" above made its connection again; their notices come before the logins'.
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, 3));
    const size_t breaks = m_recorder.Count(CB_DISCONNECTED);
    plat::SetTimeScale(50);
    ASSERT_TRUE(Eventually([&] { return m_login.KeepAlives() >= 8; }));
    EXPECT_EQ(m_recorder.Count(CB_DISCONNECTED), breaks);
    const std::vector<SimFrame> keepAlives = FramesOf("keeplive");
    ASSERT_FALSE(keepAlives.empty());
    EXPECT_EQ(keepAlives[0].Text(), "{\"module\":\"cmanm\",\"operation\":\"keeplive\"}\n");
    EXPECT_EQ(keepAlives[0].ServerType(), SVRTYPE_CG);
}

TEST_F(LoginTest, SilentConnectionIsClosedAndMadeAgain) {
    m_login.SetKeepLive(1);  // 5 s interval: silent for too long after 30 s
    LogIn();
    m_login.SetAnswering(false);  // keep-alives go unanswered: nothing arrives any more
    plat::SetTimeScale(50);
    const uint32_t start = GetTick();
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED));
    EXPECT_GE(GetTick() - start, 30000u - 5000u);  // silence counted from the last keep-alive
    EXPECT_NE(FileText("TarvoLog_ERROR.txt").find("too long time no data! will close socket!"),
              std::string::npos);
    ASSERT_TRUE(m_gateway.WaitForConnections(2));
    // The new connection's first frame is a relogin.
    ASSERT_TRUE(Eventually([&] { return m_login.Relogins() == 1; }));
    std::vector<SimFrame> frames = m_gateway.Frames();
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](const SimFrame &frame) { return frame.connection != 1; }),
                 frames.end());
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames[0].Text().find("\"operation\":\"reclientlogin\""), std::string::npos);
}

TEST_F(LoginTest, ReconnectionSendsAReloginAnd600AFullLoginOnTheSameConnection) {
    LogIn();
    m_login.SetReloginCode(600);
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, 2));
    std::vector<std::string> second;
    for (const SimFrame &frame : m_gateway.Frames())
        if (frame.connection == 1) second.push_back(frame.Text());
    ASSERT_GE(second.size(), 2u);
    EXPECT_NE(second[0].find("\"operation\":\"reclientlogin\""), std::string::npos);
    EXPECT_NE(second[0].find(std::string("\"key\":\"") + kPassword), std::string::npos);
    EXPECT_NE(second[1].find("\"operation\":\"clientlogin\""), std::string::npos);
    EXPECT_EQ(m_gateway.Connections(), 2u);
    EXPECT_NE(FileText("TarvoLog_ERROR.txt").find("Relogin failed!600"), std::string::npos);
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_OK);
    EXPECT_EQ(GetTarvo().GetClientID(), m_login.LastClientId());
}

TEST_F(LoginTest, RefusedReloginMakesTheNextConnectionLogInFully) {
    LogIn();
    m_login.SetReloginCode(5);
    m_gateway.CloseConnections();
    // Once the session has read the refusal, not only once the simulator has sent it.
    ASSERT_TRUE(Eventually([&] {
        return m_capture.Contains("\"operation\":\"reclientlogin\",\"response\":{\"errorcode\":5}");
    }));
    EXPECT_EQ(m_login.FullLogins(), 1u);
    m_login.SetReloginCode(0);
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, 2));
    EXPECT_EQ(m_login.FullLogins(), 2u);
    EXPECT_EQ(m_login.Relogins(), 1u);
    // An accepted relogin counts as logged in, with no notice of its own.
    m_gateway.CloseConnections();
    ASSERT_TRUE(Eventually([&] { return m_login.Relogins() == 2; }));
    ASSERT_TRUE(Eventually([&] { return GetTarvo().IsLoggedIn(); }));
    EXPECT_EQ(m_recorder.Count(CB_LOGIN_OK), 2u);
}

TEST_F(LoginTest, PendingLoginThatTimesOutIsReported) {
    m_login.SetAnswering(false);
    plat::SetTimeScale(20);
    ASSERT_EQ(Run(LoginCommand()), RC_OK);
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_FAILED));
    EXPECT_EQ(LastData(CB_LOGIN_FAILED),
              JsonOf(R"({"errorcause":"login timeout!","errorcode":1})"));
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_REQUESTED);
}

TEST_F(LoginTest, AnsweredLoginReportsNoTimeOut) {
    LogIn();
    plat::SetTimeScale(100);
    // The login's handler lives well past its time-out of 10 passes, then leaves.
    ASSERT_TRUE(Eventually([] { return GetHandlerRegistry().LiveCount() == 0; }));
    EXPECT_EQ(m_recorder.Count(CB_LOGIN_FAILED), 0u);
}

TEST_F(LoginTest, IsConnectIsConnectingThenConnectedBeforeTheLoginAnswer) {
    CSimSilentListener silent;
    ASSERT_TRUE(silent.Start());
    Json::Value extra = Member("svrport", silent.Port());
    ASSERT_EQ(Run(LoginCommand(extra)), RC_OK);
    EXPECT_EQ(Run("{\"key\":\"isconnect\"}"), RC_CONNECTING);

    m_login.SetAnswering(false);
    ASSERT_EQ(Run(LoginCommand()), RC_OK);
    ASSERT_TRUE(Eventually([] { return Run("{\"key\":\"isconnect\"}") == RC_OK; }));
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_REQUESTED);
    EXPECT_EQ(Run("{\"key\":\"logoutserver\"}"), RC_OK);
    EXPECT_EQ(Run("{\"key\":\"isconnect\"}"), RC_NOT_CONNECTED);
    EXPECT_EQ(m_recorder.Kinds().back(), CB_THREAD_END);
}
