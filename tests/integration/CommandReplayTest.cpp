// What the gateway receives again after a reconnection with a full login: the registrations
// that the commands stored, in the replay order, and only those still switched on.
#include <algorithm>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"

namespace {

class CommandReplay : public CommandSimFixture {
protected:
    // Breaks the connection; the relogin is refused with 600, so the same new connection logs
    // in fully. Returns once that login's notice came and everything replayed has arrived.
    void ReconnectWithFullLogin() {
        m_login.SetReloginCode(600);
        const size_t logins = m_recorder.Count(CB_LOGIN_OK);
        m_gateway.CloseConnections();
        ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, logins + 1));
        const size_t queries = FramesOf("qalarmsub").size();
        ASSERT_EQ(Cmd("queryalmsub", Json::Value(Json::objectValue)), RC_OK);
        WaitForMessages("qalarmsub", queries + 1);
    }

    // The operations of the registrations sent since the last full login, in order.
    std::vector<std::string> Replayed() {
        const std::vector<std::string> all = Operations();
        const auto login = std::find(all.rbegin(), all.rend(), "clientlogin").base();
        std::vector<std::string> replayed;
        for (auto it = login; it != all.end(); ++it)
            if (*it != "keeplive" && *it != "qalarmsub") replayed.push_back(*it);
        return replayed;
    }

    // The last of the first `count` messages of an operation.
    Json::Value Last(const std::string &operation, size_t count = 1) {
        return WaitForMessages(operation, count).back();
    }
};

}  // namespace

TEST_F(CommandReplay, StoredRegistrationsComeAgainInTheirOrder) {
    LogIn();
    // The later registration is the one kept.
    ASSERT_EQ(Cmd("startrecvalm", JsonOf(R"({"type":9})")), RC_OK);
    const Json::Value query = WithCallback(JsonOf(R"({"type":1,"grade":2})"));
    ASSERT_EQ(Cmd("startrecvalmandquery", query), RC_OK);
    ASSERT_EQ(Cmd("recvdevonline", Json::Value()), RC_OK);
    ASSERT_EQ(Cmd("dyngpssub", JsonOf(R"({"didl":["d1"]})")), RC_OK);
    ASSERT_EQ(Cmd("startpushalm", JsonOf(R"({"type":2})")), RC_OK);
    const Json::Value originals[] = {Last("regalarm", 2), Last("queryalarm"), Last("subgps"),
                                     Last("regpush")};
    EXPECT_EQ(originals[0]["parameter"]["type"], 1);
    WaitForMessages("regols");

    ReconnectWithFullLogin();
    EXPECT_EQ(Replayed(), (std::vector<std::string>{"regalarm", "queryalarm", "regols",
                                                    "subgps", "regpush"}));
    const Json::Value again[] = {Last("regalarm", 3), Last("queryalarm", 2), Last("subgps", 2),
                                 Last("regpush", 2)};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(again[i], originals[i]);
}

TEST_F(CommandReplay, OnlyWhatIsStillOnComesAgain) {
    struct SCase {
        int nStopCode;
        bool bReceivingReplayed;
    } cases[] = {{5, true}, {0, false}};
    LogIn();
    for (const SCase &row : cases) {
        SCOPED_TRACE(row.nStopCode);
        ASSERT_EQ(Cmd("startrecvalm", JsonOf(R"({"type":1})")), RC_OK);
        ASSERT_EQ(Cmd("dyngpssub", JsonOf(R"({"didl":["d1"]})")), RC_OK);
        m_services.Responder().SetPlan("alarmpub", "unregalarms",
                                       {SIM_ANSWER_ERROR, 0, row.nStopCode});
        EXPECT_EQ(Cmd("stoprecvalm", JsonOf(R"({"block":1})")), row.nStopCode);
        // The end of the subscription counts even when the server refuses it.
        m_services.Responder().SetPlan("alarmpub", "unsubgps", {SIM_ANSWER_ERROR, 0, 4});
        EXPECT_EQ(Cmd("dyngpsunsub", JsonOf(R"({"block":1})")), 4);

        ReconnectWithFullLogin();
        EXPECT_EQ(Replayed(), row.bReceivingReplayed ? std::vector<std::string>{"regalarm"}
                                                     : std::vector<std::string>{});
    }
}
