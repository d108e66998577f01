// "sendmsg" without a gateway: its required arguments and the session check.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/CommandTestKit.h"

TEST(SendMsgCommand, NeedsAServerTypeAndABufferThenAConnection) {
    char buffer[16] = "{}";
    // The arguments are ones that pass the check further down, and the library is not yet
    // initialised, so nothing else can explain this code.
    EXPECT_EQ(Command("sendmsg", R"({"svrid":1})", nullptr, buffer, sizeof buffer), RC_NOT_INIT);
    Initialised library;
    struct SCase {
        // The server type must be a whole number: the text "1" and 1.5 are refused just like a
        // missing one.
        const char *pszParam;
        char *pBuffer;
        uint32_t nSize;
        int32_t nResult;
    } cases[] = {
        {R"({})", buffer, sizeof buffer, RC_BAD_COMMAND},
        {R"({"svrid":"1"})", buffer, sizeof buffer, RC_BAD_COMMAND},
        {R"({"svrid":1.5})", buffer, sizeof buffer, RC_BAD_COMMAND},
        {R"({"svrid":1})", nullptr, sizeof buffer, RC_BAD_COMMAND},
        {R"({"svrid":1})", buffer, 0, RC_BAD_COMMAND},
        {R"({"svrid":1,"block":1})", buffer, sizeof buffer, RC_NOT_CONNECTED},
    };
    for (const SCase &row : cases) {
        uint32_t handle = 0;
        EXPECT_EQ(Command("sendmsg", row.pszParam, &handle, row.pBuffer, row.nSize), row.nResult)
            << row.pszParam;
        // A refused command hands out no handle.
        EXPECT_EQ(handle, 0u);
    }
    // The last row passes the argument check and fails on the connection, yet it too leaves no
    // handler behind.
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
    EXPECT_STREQ(buffer, "{}");
}
