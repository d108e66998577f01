// The commands that start and stop the library and its session, without a gateway.
#include <string>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRegistry.h"

namespace {

const char kInit[] = R"({"key":"init"})";
const char kUninit[] = R"({"key":"uninit"})";
const char kIsConnect[] = R"({"key":"isconnect"})";
const char kLogout[] = R"({"key":"logoutserver"})";

}  // namespace

// "isconnect" and "uninit" give their ordinary answers without "init", while logging in and out is
// refused with RC_NOT_INIT. The "uninit" must leave the library idle, with no sweep running.
TEST(ManagementCommandTest, BeforeInitOnlyTheUncheckedCommandsRun) {
    EXPECT_EQ(RunCommand(kIsConnect), RC_NOT_CONNECTED);
    EXPECT_EQ(RunCommand(R"({"key":"loginserver","param":{"svrip":"127.0.0.1","svrport":1}})"),
              RC_NOT_INIT);
    EXPECT_EQ(RunCommand(kLogout), RC_NOT_INIT);
    EXPECT_EQ(RunCommand(kUninit), RC_OK);
    EXPECT_EQ(GetTarvo().GetState(), STATE_IDLE);
    EXPECT_FALSE(GetHandlerRegistry().IsSweeping());
}

TEST(ManagementCommandTest, LoginServerNeedsAHostAndAUsablePort) {
    ASSERT_EQ(RunCommand(kInit), RC_OK);
    // In order: no parameters, empty ones, an array instead of an object, no host, no port, a host
    // that is no text, a port that is no number, and ports just outside the range on either side.
    for (const char *command : {
             R"({"key":"loginserver"})",
             R"({"key":"loginserver","param":{}})",
             R"({"key":"loginserver","param":[1]})",
             R"({"key":"loginserver","param":{"svrport":7264}})",
             R"({"key":"loginserver","param":{"svrip":"127.0.0.1"}})",
             R"({"key":"loginserver","param":{"svrip":1,"svrport":7264}})",
             R"({"key":"loginserver","param":{"svrip":"127.0.0.1","svrport":"7264"}})",
             R"({"key":"loginserver","param":{"svrip":"127.0.0.1","svrport":-1}})",
             R"({"key":"loginserver","param":{"svrip":"127.0.0.1","svrport":65536}})",
         }) {
        EXPECT_EQ(RunCommand(command), RC_BAD_COMMAND) << command;
        // A refused command must not have started a session, not even for a moment that leaves the
        // state changed.
        EXPECT_EQ(GetTarvo().GetState(), STATE_IDLE) << command;
    }
    EXPECT_EQ(RunCommand(kLogout), RC_OK);  // no session runs: harmless
    EXPECT_EQ(RunCommand(kUninit), RC_OK);
}

// Repeating either command is no error. The sweep of the handlers runs after the two inits and has
// ended after the two uninits.
TEST(ManagementCommandTest, InitAndUninitAreIdempotent) {
    EXPECT_EQ(RunCommand(kInit), RC_OK);
    EXPECT_EQ(RunCommand(kInit), RC_OK);
    EXPECT_TRUE(GetHandlerRegistry().IsSweeping());
    EXPECT_EQ(RunCommand(kUninit), RC_OK);
    EXPECT_EQ(RunCommand(kUninit), RC_OK);
    EXPECT_FALSE(GetHandlerRegistry().IsSweeping());
}

TEST(ManagementCommandTest, UninitDeletesLiveHandlersAndInitStartsAfresh) {
    ASSERT_EQ(RunCommand(kInit), RC_OK);
    // Only the handle is kept, since "uninit" deletes the handler and a pointer to it would
    // dangle.
    const uint32_t handle = AddHandler(3)->GetHandle();
    // RC_NO_RESULT shows that the handle is known and merely unanswered; after "uninit" the same
    // command has to give RC_BAD_HANDLE.
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_NO_RESULT);
    // A session that tries to connect (nothing listens on port 1) is stopped by "uninit".
    ASSERT_EQ(RunCommand(R"({"key":"loginserver","param":{"svrip":"127.0.0.1","svrport":1}})"),
              RC_OK);
    // The session runs on its own, so how far its attempt has got is not known here; only "not
    // connected" is ruled out.
    EXPECT_NE(RunCommand(kIsConnect), RC_NOT_CONNECTED);
    EXPECT_EQ(RunCommand(kUninit), RC_OK);
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_BAD_HANDLE);
    EXPECT_EQ(RunCommand(kIsConnect), RC_NOT_CONNECTED);
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_NONE);

    EXPECT_EQ(RunCommand(kInit), RC_OK);
    EXPECT_TRUE(GetHandlerRegistry().IsSweeping());
    EXPECT_EQ(GetTarvo().GetState(), STATE_IDLE);
    EXPECT_EQ(RunCommand(kUninit), RC_OK);
}

// Unlike "uninit", a logout ends only the session: the handle is still known afterwards and the
// sweep goes on.
TEST(ManagementCommandTest, LogoutStopsTheSessionAndKeepsTheHandlers) {
    ASSERT_EQ(RunCommand(kInit), RC_OK);
    const uint32_t handle = AddHandler(4)->GetHandle();
    ASSERT_EQ(RunCommand(R"({"key":"loginserver","param":{"svrip":"127.0.0.1","svrport":1}})"),
              RC_OK);
    EXPECT_EQ(RunCommand(kLogout), RC_OK);
    EXPECT_EQ(RunCommand(kIsConnect), RC_NOT_CONNECTED);
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_NONE);
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_NO_RESULT);
    EXPECT_TRUE(GetHandlerRegistry().IsSweeping());
    // The library objects are shared by the whole process, so the sweep is stopped before another
    // test begins.
    EXPECT_EQ(RunCommand(kUninit), RC_OK);
}
