// Logging in with "conntype" 1: the gateway and the web key come from the balance server and
// the data service of the simulator's web side.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/WebClosedPort.h"
#include "common/WebSimFixture.h"

namespace {

class LoginDiscoveryTest : public WebSimFixture {};

}  // namespace

TEST_F(LoginDiscoveryTest, GatewayOfTheTableAtTheBalanceServersOwnHost) {
    Json::Value table = SimServiceTable("127.0.0.1", m_web.Port(), m_gateway.Port());
    table["clientgate"]["ip"] = "0.0.0.0";
    m_pBalance->SetTable(table);
    EXPECT_EQ(Run(DiscoveringLogin(1)), RC_OK);
    EXPECT_EQ(m_gateway.Connections(), 1u);
    ASSERT_EQ(m_pKeys->Keys().size(), 1u);
    EXPECT_EQ(GetTarvo().GetWebKey(), m_pKeys->Keys()[0]);
    std::string host;
    uint16_t port = 0;
    GetTarvo().GetGateAddress(host, port);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, m_gateway.Port());
    // Every attempt asks again: a reconnection fetches a new key.
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_gateway.WaitForConnections(2));
    EXPECT_EQ(m_pKeys->Keys().size(), 2u);
}

TEST_F(LoginDiscoveryTest, RefusedKeyEndsTheBlockingLogin) {
    const struct {
        int32_t refusal;
        int32_t result;
        int32_t noticeCode;
    } cases[] = {{2, RC_LOGIN_REJECTED, 2}, {7, RC_FAILED, 3}};
    for (const auto &c : cases) {
        m_pKeys->SetRefusal(c.refusal);
        char buffer[256] = {};
        EXPECT_EQ(Run(DiscoveringLogin(1), buffer, sizeof buffer), c.result);
        // The answer as the data service sent it; the notice with the code rewritten.
        EXPECT_EQ(JsonOf(buffer)["errorcode"], c.refusal);
        ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_FAILED, size_t(&c - cases + 1)));
        EXPECT_EQ(LastData(CB_LOGIN_FAILED)["errorcode"], c.noticeCode);
    }
    EXPECT_EQ(m_gateway.Connections(), 0u);
}

TEST_F(LoginDiscoveryTest, NoticeAfter21FailedDiscoveries) {
    WebClosedPort closed;
    plat::SetTimeScale(100);
    const uint32_t start = GetTick();
    ASSERT_EQ(Run(DiscoveringLogin(0, closed.Port())), RC_OK);
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED, 1, 60));
    EXPECT_GE(GetTick() - start, 21u * 2000u);
    EXPECT_TRUE(m_capture.Contains("Balance server connect failed!"));
    EXPECT_EQ(m_recorder.Count(CB_CONNECTED), 0u);
}

TEST_F(LoginDiscoveryTest, WholeSessionLogsNoPasswordAndNoKey) {
    ASSERT_EQ(Run(DiscoveringLogin(1)), RC_OK);
    ASSERT_TRUE(m_gateway.Push(JsonOf(R"({"module":"alarmpub","operation":"pubevent",)"
                                      R"("parameter":{"z":1,"d":[{"y":1}]}})")));
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM));
    // A reconnection: a relogin, and a new key.
    m_gateway.CloseConnections();
    ASSERT_TRUE(Eventually([&] { return m_login.Relogins() == 1 && GetTarvo().IsLoggedIn(); }));
    // A relogin that asks for a full login, which is refused; then a command carrying the
    // password.
    m_login.SetReloginCode(600);
    m_login.SetRefusal(3);
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_FAILED));
    EXPECT_EQ(Run(LoginCommand()), RC_OK);
    EXPECT_EQ(Run("{\"key\":\"logoutserver\"}"), RC_OK);
    EXPECT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);

    const std::vector<std::string> keys = m_pKeys->Keys();
    ASSERT_GE(keys.size(), 2u);
    const std::string logged = EverythingLogged();
    // The session did log its work, logins and the key step included.
    EXPECT_NE(logged.find("login OK!"), std::string::npos);
    EXPECT_NE(logged.find("Init query web key success:"), std::string::npos);
    EXPECT_NE(logged.find("clientlogin"), std::string::npos);
    EXPECT_EQ(logged.find(kPassword), std::string::npos);
    for (const std::string &key : keys) EXPECT_EQ(logged.find(key), std::string::npos) << key;
    // The gateway did get the password: it is only kept out of the logs.
    EXPECT_NE(FramesOf("clientlogin")[0].Text().find(kPassword), std::string::npos);
}
