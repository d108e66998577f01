// The simulator's logins as its control commands set them up, seen by a bare client.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/SimFrame.h"
#include "gateway/SimGateway.h"
#include "gateway/SimLoginControl.h"
#include "gateway/SimLoginService.h"
#include "gateway/SimSocket.h"
#include "support/Json.h"

namespace {

// A client of the simulator's gateway that sends one request and reads its answer.
class CBareClient {
public:
    explicit CBareClient(uint16_t port) : m_fd(sim::ConnectLoopback(port)) {}
    ~CBareClient() { sim::CloseFd(m_fd); }

    // The "response" of the answer, null when none comes within a second.
    Json::Value Ask(const std::string &text) {
        // The serial number goes up before each send, so the first request carries 1. The check
        // further down compares the answer with this same number, so requests must go out one at a
        // time.
        const std::string frame = SimEncodeFrame(++m_sn, 0x63670000, text);
        if (!sim::SendAll(m_fd, frame.data(), frame.size())) return Json::Value();
        std::vector<SimFrame> frames;
        char buffer[4096];
        while (frames.empty()) {
            // The limit applies to each wait, so an answer that arrives in pieces gets a fresh
            // second after every piece.
            if (!(sim::WaitReadable(m_fd, -1, 1000) & 1)) return Json::Value();
            const long got = sim::RecvSome(m_fd, buffer, sizeof buffer);
            // The decoder is a member and keeps its state between reads, so a frame split over
            // several reads is completed by a later pass. Zero or negative counts and undecodable
            // bytes end the request with null.
            if (got <= 0 || !m_decoder.Feed(buffer, size_t(got), frames)) return Json::Value();
        }
        Json::Value answer;
        ParseJson(frames[0].Text(), answer);
        // ASSERT_EQ needs a function returning void, so a mismatch is recorded here and the
        // response is still returned.
        EXPECT_EQ(frames[0].sn, m_sn);
        return answer["response"];
    }

private:
    int m_fd;
    uint32_t m_sn = 0;
    CSimFrameDecoder m_decoder;
};

// The arguments are pasted in unescaped: a quote or backslash in one of them would break the JSON.
// The password travels as "key".
std::string Login(const char *operation, const char *user, const char *password) {
    return std::string("{\"module\":\"cmanm\",\"operation\":\"") + operation +
           "\",\"parameter\":{\"key\":\"" + password + "\",\"user\":\"" + user + "\"}}\n";
}

}  // namespace

TEST(LoginSimControlTest, CommandsSetUsersKeepLiveRefusalsAndSilence) {
    CSimGateway gateway;
    CSimLoginService login;
    login.Attach(gateway);
    ASSERT_TRUE(gateway.Start());
    CBareClient client(gateway.Port());
    CSimControl control;
    AddLoginControlLines(control, login);
    // Run is expected to return true even for lines answered with "error", so the outcome has to
    // be read from the returned text.
    auto run = [&](const std::string &line) {
        std::ostringstream out;
        EXPECT_TRUE(control.Run(line, out)) << line;
        return out.str();
    };

    EXPECT_EQ(client.Ask(Login("clientlogin", "ops", "pw"))["errorcode"],
              CSimLoginService::kBadCredentials);
    EXPECT_EQ(run("user ops"), "error [user ops]: PASSWORD is required\n");
    EXPECT_EQ(run("user ops pw"), "ok [user ops ***]\n");
    Json::Value accepted = client.Ask(Login("clientlogin", "ops", "pw"));
    EXPECT_EQ(accepted["errorcode"], 0);
    EXPECT_EQ(accepted["keeplive"], 30);
    EXPECT_EQ(accepted["clientid"].asUInt(), login.LastClientId());
    EXPECT_EQ(client.Ask(Login("clientlogin", "ops", "wrong"))["errorcode"],
              CSimLoginService::kBadCredentials);

    EXPECT_EQ(run("keeplive none"), "ok [keeplive none]\n");
    EXPECT_FALSE(client.Ask(Login("clientlogin", "ops", "pw")).isMember("keeplive"));
    EXPECT_EQ(run("keeplive 1"), "ok [keeplive 1]\n");
    EXPECT_EQ(client.Ask(Login("clientlogin", "ops", "pw"))["keeplive"], 1);
    // rfind with position 0 is a prefix test; the reason after the colon is left open.
    EXPECT_EQ(run("keeplive -3").rfind("error [keeplive -3]: ", 0), 0u);

    EXPECT_EQ(run("refuse 7"), "ok [refuse 7]\n");
    EXPECT_EQ(client.Ask(Login("clientlogin", "ops", "pw"))["errorcode"], 7);
    // The refusal code set above touches full logins only; a relogin has its own code, set by the
    // next command.
    EXPECT_EQ(client.Ask(Login("reclientlogin", "ops", "pw"))["errorcode"], 0);
    EXPECT_EQ(run("relogin 600"), "ok [relogin 600]\n");
    EXPECT_EQ(client.Ask(Login("reclientlogin", "ops", "pw"))["errorcode"], 600);
    EXPECT_EQ(run("refuse x").rfind("error [refuse x]: ", 0), 0u);
    EXPECT_EQ(client.Ask("{\"module\":\"cmanm\",\"operation\":\"keeplive\"}\n")["errorcode"], 0);

    EXPECT_EQ(run("logins off"), "ok [logins off]\n");
    // Null here means that the wait ran out, so this step takes about a second.
    EXPECT_TRUE(client.Ask("{\"module\":\"cmanm\",\"operation\":\"keeplive\"}\n").isNull());
    EXPECT_EQ(run("logins sometimes"),
              "error [logins sometimes]: on|off: sometimes not in {on,off}\n");
    // Refused logins count too: six "clientlogin" requests were sent, two with bad credentials and
    // one refused with 7. Likewise the unanswered keep-alive is the second of two.
    EXPECT_EQ(login.FullLogins(), 6u);
    EXPECT_EQ(login.Relogins(), 2u);
    EXPECT_EQ(login.KeepAlives(), 2u);
    // Locals are destroyed in reverse order, login before gateway, so the gateway is stopped while
    // the service attached to it still exists.
    gateway.Stop();
}

TEST(LoginSimControlTest, ShownFramesHideTheLoginPassword) {
    EXPECT_EQ(CSimLoginService::Shown(Login("clientlogin", "ops", "pw")),
              "{\"module\":\"cmanm\",\"operation\":\"clientlogin\",\"parameter\":{\"key\":\"***\","
              "\"user\":\"ops\"}}");
    // A "key" outside a login's parameters stays readable, and text that is not JSON comes back
    // unchanged.
    EXPECT_EQ(CSimLoginService::Shown("{\"key\":\"x\"}"), "{\"key\":\"x\"}");
    EXPECT_EQ(CSimLoginService::Shown("not json \"key\""), "not json \"key\"");
}
