// The application's registrations sent again by the session: all of them after a full login,
// single ones some sweeps after a stream asked for it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/LoginSimFixture.h"

namespace {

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
    EXPECT_FALSE(GetTarvo().ReadRedoMark(REDO_GPS));
    EXPECT_FALSE(GetTarvo().ReadRedoMark(REDO_RECV_ALARM));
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
