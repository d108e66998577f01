/*
 * Feeds text commands to the simulator's control and checks both the printed reply and the effect:
 * the balance table is read directly, while the key service is asked over HTTP as a client would
 * ask it.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "support/Json.h"
#include "web/JsonRequest.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimWebControl.h"
#include "web/SimWebServer.h"

TEST(DiscoverySimControl, CommandsSetTheTableTheUsersAndTheRefusal) {
    CSimWebServer web;
    ASSERT_TRUE(web.Start());
    CSimBalanceService balance(web, 7000);
    CSimKeyService keys(web);
    CSimControl control;
    AddWebControlLines(control, balance, keys, web);
    auto run = [&](const std::string &line) {
        std::ostringstream out;
        EXPECT_TRUE(control.Run(line, out)) << line;
        return out.str();
    };
    auto key = [&](const char *query) {
        Json::Value answer;
        EXPECT_EQ(GetRequest((web.BaseUrl() + "/key?" + query).c_str(), answer, nullptr, 5), 0);
        return answer;
    };

    EXPECT_EQ(run("balance {\"clientgate\":{\"ip\":\"0.0.0.0\",\"port\":7001}}"),
              "ok [balance {\"clientgate\":{\"ip\":\"0.0.0.0\",\"port\":7001}}]\n");
    EXPECT_EQ(balance.Table()["clientgate"]["port"], 7001);
    EXPECT_EQ(run("balance {not json"),
              "error [balance {not json]: JSON: not JSON at line 1, column 2: Missing '}' or "
              "object member name\n");
    // The line that did not parse must leave the earlier table in force, so the port is still
    // 7001.
    EXPECT_EQ(balance.Table()["clientgate"]["port"], 7001);

    EXPECT_EQ(run("keyuser ops"), "error [keyuser ops]: PASSWORD is required\n");
    EXPECT_EQ(key("username=ops&password=pw")["servercode"], SIM_KEY_BAD_CREDENTIALS);
    // The reply echoes the command but masks the password as ***.
    EXPECT_EQ(run("keyuser ops pw"), "ok [keyuser ops ***]\n");
    const Json::Value first = key("username=ops&password=pw");
    ASSERT_EQ(keys.Keys().size(), 1u);
    EXPECT_EQ(first["data"], keys.Keys()[0]);
    // A wrong password gets the same code as the unknown user got above.
    EXPECT_EQ(key("username=ops&password=other")["servercode"], SIM_KEY_BAD_CREDENTIALS);

    // rfind from position 0 matches a prefix only, so the wording of the reason is left open.
    EXPECT_EQ(run("keyrefuse seven").rfind("error [keyrefuse seven]: ", 0), 0u);
    EXPECT_EQ(run("keyrefuse 7"), "ok [keyrefuse 7]\n");
    EXPECT_EQ(key("username=ops&password=pw")["servercode"], 7);
    EXPECT_EQ(run("keyrefuse 0"), "ok [keyrefuse 0]\n");
    const Json::Value second = key("username=ops&password=pw");
    // 0 lifts the refusal. The refused request made no key, so the count goes from 1 to 2.
    ASSERT_EQ(keys.Keys().size(), 2u);
    EXPECT_EQ(second["data"], keys.Keys()[1]);
    EXPECT_NE(keys.Keys()[0], keys.Keys()[1]);
}
