// The device-online commands without a gateway.
#include <gtest/gtest.h>

#include "commands/DeviceRequests.h"
#include "api/LibraryObjects.h"
#include "common/CommandTestKit.h"

TEST(OnlineCommands, StatusQueryNeedsOnlyInitAndLeavesNothingWhenNotSent) {
    // Before initialisation each key is refused with the same code, even with no arguments.
    for (const char *key : {"getdevonline", "recvdevonline", "stopdevonline"})
        EXPECT_EQ(Command(key), RC_NOT_INIT) << key;
    Initialised library;
    uint32_t handle = 0;
    EXPECT_EQ(Command("getdevonline", R"({"didl":["d1"],"timeout":2})", &handle),
              RC_NOT_CONNECTED);
    // The request was never sent, so the caller gets no handle and no live handler stays behind.
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
}
