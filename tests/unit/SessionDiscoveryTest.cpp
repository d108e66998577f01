#include <gtest/gtest.h>

#include "common/SessionOptionsKit.h"
#include "session/Tarvo.h"

TEST(SessionDiscovery, NothingIsFoundOrFetchedBeforeAnyTable) {
    CTarvo session;
    SetCredentials(session, "dispatch", "secret");
    for (uint32_t type = 0; type <= 9; ++type) {
        std::string host = "untouched";
        uint16_t port = 1;
        EXPECT_FALSE(session.GetServiceAddress(type, host, port)) << type;
        EXPECT_EQ(host, "untouched") << type;
        EXPECT_EQ(port, 1) << type;
    }
    // Not even "sdktype" 1 without a user gets past the missing table.
    EXPECT_FALSE(session.GetQueryKey(nullptr));
    ChangeOptions(session, [](SSessionOptions &options) { options.m_nSdkType = 1; });
    SetCredentials(session, "", "");
    EXPECT_FALSE(session.GetQueryKey(nullptr));
    EXPECT_EQ(session.GetLoginStatus(), LOGIN_NONE);
}
