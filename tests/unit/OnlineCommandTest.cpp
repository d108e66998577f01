// The device-online commands without a gateway.
#include <gtest/gtest.h>

#include "common/CommandTestKit.h"
#include "handlers/DeviceRequests.h"

TEST(OnlineCommands, StatusQueryIsSentInAnyStateAndTimesOut) {
    for (const char *key : {"getdevonline", "recvdevonline", "stopdevonline"})
        EXPECT_EQ(Command(key), RC_NOT_INIT) << key;
    Initialised library;
    uint32_t handle = 0;
    EXPECT_EQ(Command("getdevonline", R"({"didl":["d1"],"timeout":2})", &handle),
              RC_NOT_CONNECTED);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_NO_RESULT);
    GetHandlerRegistry().RunTimeoutPass();
    GetHandlerRegistry().RunTimeoutPass();
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_TIMEOUT);
}
