// The session options, kept whole and read by the member a reader needs.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "session/SessionOptions.h"

namespace {

void TARVO_CALL Application(uintptr_t, int32_t, const void *, int32_t) {}

}  // namespace

TEST(SessionOptions, DefaultsThenWhatWasSetAsOneValue) {
    CSessionOptions kept;
    EXPECT_EQ(kept.Get().m_nLoginPort, DEFAULT_LOGIN_PORT);
    EXPECT_EQ(kept.WebAnswerLimit(), WEB_ANSWER_LIMIT_DEFAULT);
    TARVO_CALLBACK callback = &Application;
    uintptr_t userData = 1;
    kept.GetDefaultCallback(callback, userData);
    EXPECT_EQ(callback, nullptr);
    EXPECT_EQ(userData, 0u);

    SSessionOptions options;
    options.m_strLoginIP = "127.0.0.1";
    options.m_nLoginPort = 6608;
    options.m_strUserName = "user";
    options.m_strPassword = "secret";
    options.m_pfnCallback = &Application;
    options.m_nUserData = 9;
    options.m_nSdkType = 1;
    options.m_nWebAnswerLimit = 4096;
    kept.Set(options);
    std::string user, password;
    kept.GetCredentials(user, password);
    EXPECT_EQ(user, "user");
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(kept.UserName(), "user");
    kept.GetDefaultCallback(callback, userData);
    EXPECT_EQ(callback, &Application);
    EXPECT_EQ(userData, 9u);
    EXPECT_EQ(kept.SdkType(), 1);
    EXPECT_EQ(kept.WebAnswerLimit(), 4096u);
    EXPECT_EQ(kept.Get().m_strLoginIP, "127.0.0.1");
    EXPECT_EQ(kept.Get().m_nLoginPort, 6608);
}

// A reader sees one login's user and password together, never one of each.
TEST(SessionOptions, CredentialsAreReadFromOneSetting) {
    CSessionOptions kept;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            SSessionOptions options;
            options.m_strUserName = i % 2 ? "odd" : "even";
            options.m_strPassword = i % 2 ? "odd-secret" : "even-secret";
            kept.Set(options);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        std::string user, password;
        kept.GetCredentials(user, password);
        if (!user.empty()) {
            EXPECT_EQ(password, user + "-secret");
        }
    }
    stop = true;
    writer.join();
}
