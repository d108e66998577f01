// The device-online commands against the simulator.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/CommandSimFixture.h"

namespace {

class OnlineCommand : public CommandSimFixture {};

}  // namespace

// Passes more than may go out: iszip 0, a userid of "bob" and a gidl. The expected message carries
// iszip 1, the logged-in user and the didl, so those values come from the session and not from the
// command.
TEST_F(OnlineCommand, StatusQuerySendsOnlyItsThreeMembers) {
    LogIn();
    m_services.Online().SetStatus("d1", 1);
    char out[1024] = "";
    ASSERT_EQ(Cmd("getdevonline", JsonOf(R"({"block":1,"didl":["d1","d2"],"iszip":0,
                  "userid":"bob","gidl":[1]})"), nullptr, out, sizeof out),
              RC_OK);
    EXPECT_EQ(WaitForMessages("getoldevice")[0]["parameter"],
              JsonOf(R"({"userid":"alice","iszip":1,"didl":["d1","d2"]})"));
    // The two arrays run in parallel: d1 was set to 1 above, and d2, which was given no status, is
    // answered as 0.
    EXPECT_EQ(JsonOf(out)["data"], JsonOf(R"({"terid":["d1","d2"],"status":[1,0]})"));
}

TEST_F(OnlineCommand, NoticesWithATextCallbackGoToTheDefaultCallback) {
    LogIn();
    // The callback is a text here, not a number, so it is not taken as an address and m_recorder
    // gets the notices.
    ASSERT_EQ(Cmd("recvdevonline", JsonOf(R"({"callback":"12345","userdata":7})")), RC_OK);
    EXPECT_EQ(WaitForMessages("regols")[0]["parameter"],
              JsonOf(R"({"userid":"alice","iszip":1})"));
    // The status must not change before the simulator holds the registration, or the change would
    // have no user to be pushed to.
    ASSERT_TRUE(Eventually([&] { return m_services.Online().IsRegistered(kUser); }));
    ASSERT_TRUE(m_recorder.WaitFor(CB_DEV_ONLINE));  // the registration's own answer
    ASSERT_TRUE(m_services.Online().SetStatus("d3", 2));
    ASSERT_TRUE(m_recorder.WaitFor(CB_DEV_ONLINE, 2));
    EXPECT_EQ(DataOf(CB_DEV_ONLINE)[1], JsonOf(R"({"terid":["d3"],"status":[2]})"));
}

TEST_F(OnlineCommand, NoticesGoToTheirOwnCallbackUntilStopped) {
    LogIn();
    SessionRecorder own;
    Json::Value param(Json::objectValue);
    // Both recorders share one static callback function; the userdata decides which of them
    // records the notice.
    param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback));
    param["userdata"] = Json::UInt64(own.UserData());
    ASSERT_EQ(Cmd("recvdevonline", param), RC_OK);
    ASSERT_TRUE(own.WaitFor(CB_DEV_ONLINE));

    // Each stop sends its own unregistration.
    EXPECT_EQ(Cmd("stopdevonline", Json::Value()), RC_OK);
    EXPECT_EQ(Cmd("stopdevonline", Json::Value()), RC_OK);
    EXPECT_EQ(WaitForMessages("unregols", 2).size(), 2u);
    EXPECT_FALSE(GetTarvo().Registrations().IsDevOnline());
    EXPECT_FALSE(m_services.Online().IsRegistered(kUser));
    // Routed no more: a change pushed now reaches nobody.
    m_services.Online().SetStatus("d1", 1);
    // Serves as a barrier: the blocking query's answer comes over the same connection after any
    // notice of the change, so the counts below are final.
    ASSERT_EQ(Cmd("getdevonline", JsonOf(R"({"block":1,"didl":["d1"]})")), RC_OK);
    // The one notice is the registration's own answer, received before the stops.
    EXPECT_EQ(own.Count(CB_DEV_ONLINE), 1u);
    EXPECT_EQ(m_recorder.Count(CB_DEV_ONLINE), 0u);
}

TEST_F(OnlineCommand, RegistrationWhileIdleIsSentAfterTheLogin) {
    // The command reports a failure but the registration is kept, and that is what makes the login
    // send "regols" later.
    EXPECT_EQ(Cmd("recvdevonline", Json::Value()), RC_NOT_CONNECTED);
    EXPECT_TRUE(GetTarvo().Registrations().IsDevOnline());
    LogIn();
    EXPECT_EQ(WaitForMessages("regols").size(), 1u);
}
