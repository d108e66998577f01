#include <string>

#include <gtest/gtest.h>

#include "common/LoginSimFixture.h"

namespace {
using LoginTest = LoginSimFixture;
}

TEST_F(LoginTest, BlockingLoginAccepted) {
    Json::Value extra;
    extra["block"] = 1;
    EXPECT_EQ(Run(LoginCommand(extra)), RC_OK);
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_OK);
    EXPECT_EQ(GetTarvo().GetClientID(), m_login.LastClientId());
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK));
    EXPECT_EQ(LastData(CB_LOGIN_OK)["clientid"].asUInt(), m_login.LastClientId());
}
