// What the session learns of its login, on its own.
#include <thread>

#include <gtest/gtest.h>

#include "session/LoginState.h"
#include "session/Session.h"

TEST(LoginState, AWaitEndsWithTheOutcomeAndTheRefusalsAnswer) {
    const struct {
        const char *what;
        bool bRefused;
        int32_t status;
    } cases[] = {{"accepted", false, LOGIN_OK}, {"refused", true, LOGIN_REFUSED}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        CLoginState login;
        Json::Value answer;
        answer["errorcode"] = test.bRefused ? 2 : 0;
        std::thread gateway([&] {
            if (test.bRefused)
                login.Refuse(answer);
            else
                login.SetOutcome(answer, LOGIN_OK);
        });
        Json::Value refusal;
        EXPECT_EQ(login.WaitForOutcome(60000, login.Stops(), refusal), test.status);
        gateway.join();
        EXPECT_EQ(refusal, test.bRefused ? answer : Json::Value());
        EXPECT_EQ(login.Answer(), answer);
        // A refusal ends the attempts, and a later login does not allow them again.
        EXPECT_EQ(login.ConnectEnabled().load(), !test.bRefused);
        EXPECT_EQ(login.EnableConnectsUnlessRefused(), !test.bRefused);
    }
}

TEST(LoginState, AWaitWithoutAnOutcomeEndsAtItsLimitAndResetForgets) {
    CLoginState login;
    login.SetStatus(LOGIN_REQUESTED);
    Json::Value refusal;
    EXPECT_EQ(login.WaitForOutcome(0, login.Stops(), refusal), LOGIN_REQUESTED);
    login.SetGateAddress("127.0.0.1", 6608);
    login.SetWebKey("key");
    Json::Value table(Json::objectValue);
    table["x"] = 1;
    login.SwapAddrTable(table);
    login.Refuse(Json::Value(Json::objectValue));
    login.Reset();
    std::string ip;
    uint16_t port = 1;
    login.GetGateAddress(ip, port);
    EXPECT_TRUE(ip.empty());
    EXPECT_EQ(port, 0);
    EXPECT_EQ(login.Status(), LOGIN_NONE);
    EXPECT_TRUE(login.WebKey().empty());
    EXPECT_TRUE(login.AddrTable().isNull());
    EXPECT_TRUE(login.Answer().isNull());
    EXPECT_TRUE(login.ConnectEnabled().load());
}

TEST(LoginState, TheConnectionsLoginFromResetToTheEndOfTheConnection) {
    CLoginState login;
    login.Reset();
    EXPECT_EQ(login.ClientID(), 0u);
    EXPECT_EQ(login.KeepAliveSec(), 10);
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_FALSE(login.IsFullLogin());
    EXPECT_FALSE(login.IsKeepAliveOn());

    // Half the announced "keeplive", 5 seconds when that is none.
    const struct {
        int32_t keepLive;
        int32_t seconds;
    } cases[] = {{30, 15}, {12, 6}, {9, 4}, {3, 1}, {1, 5}, {0, 5}, {-8, 5}};
    for (const auto &c : cases) {
        login.SetKeepLive(c.keepLive);
        EXPECT_EQ(login.KeepAliveSec(), c.seconds) << c.keepLive;
    }

    // Silence counts up a second at a time until something arrives.
    EXPECT_EQ(login.CountSilentSecond(), 1);
    EXPECT_EQ(login.CountSilentSecond(), 2);
    login.EndSilence();
    EXPECT_EQ(login.CountSilentSecond(), 1);

    login.SetClientID(7);
    login.SetLoggedIn(true);
    login.SetFullLogin(true);
    login.SetKeepAlive(true);
    login.EndConnection();
    // What the next connection needs stays: its login kind and the id frames carry.
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_FALSE(login.IsKeepAliveOn());
    EXPECT_TRUE(login.IsFullLogin());
    EXPECT_EQ(login.ClientID(), 7u);
    login.Reset();
    EXPECT_EQ(login.ClientID(), 0u);
    EXPECT_FALSE(login.IsFullLogin());
    EXPECT_EQ(login.CountSilentSecond(), 1);
}
