/*
 * Checks the simulated web server, the services attached to it and its control lines by sending
 * requests through GetRequest. The server is created first and the services are built on it; plans
 * then change how a single path answers. Two levels of result are kept apart throughout: the
 * return code tells whether an answer arrived and could be parsed, while refusals and simulated
 * errors travel inside an answer that was received normally.
 */
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/Eventually.h"
#include "common/HandlerTestKit.h"
#include "support/Json.h"
#include "web/JsonRequest.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimOrgTreeService.h"
#include "web/SimWebControl.h"
#include "web/SimWebPlan.h"
#include "web/SimWebServer.h"

TEST(WebSimulator, StartsOnAPortAnswersUnknownPathsAndRefusesATakenPort) {
    // Port 0 asks for a free port, so the real number has to be read back from Port().
    std::unique_ptr<CSimWebServer> server = StartSimWebServer(0);
    ASSERT_TRUE(server);
    ASSERT_NE(server->Port(), 0);
    Json::Value answer;
    // An unknown path still yields 0, because the server replies with valid JSON; the 404 is a
    // field in it.
    EXPECT_EQ(GetRequest((server->BaseUrl() + "/nowhere?a=1").c_str(), answer, nullptr, 5), 0);
    EXPECT_EQ(answer["servercode"], 404);
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0].strTarget, "/nowhere?a=1");
    // The first server is still listening on this port, so the second start must give a null
    // pointer.
    EXPECT_FALSE(StartSimWebServer(server->Port()));
}

TEST(WebSimulator, OrganisationTreeFromTheFleetForAnIssuedKeyOrAnAcceptedUser) {
    CSimWebServer server;
    ASSERT_TRUE(server.Start());
    CSimKeyService keys(server);
    keys.AddUser("u", "p");
    CSimOrgTreeService tree(server, keys);
    SSimFleet fleet;
    // B-1 is listed in both groups and C-2 in neither, which covers the duplicate and the missing
    // group. The markup characters and quotes in the first name test the escaping in JSON and in
    // the page.
    fleet.vecGroups = {{"north", "North <depot> & \"co\"", {"B-1"}}, {"south", "South", {"B-1"}}};
    fleet.vecDevices = {{"B-1", "bus", 1, {}}, {"C-2", "car", 1, {}}};
    tree.SetFleet(fleet);
    const std::string base = server.BaseUrl();

    Json::Value answer;
    ASSERT_EQ(GetRequest((base + "/center/group?key=never-issued").c_str(), answer, nullptr, 5), 0);
    EXPECT_EQ(answer["servercode"], SIM_TREE_UNKNOWN_KEY);
    // The key service issues the key that the tree service accepts afterwards, so both must work
    // on the same CSimKeyService.
    ASSERT_EQ(GetRequest((base + "/key?username=u&password=p").c_str(), answer, nullptr, 5), 0);
    const std::string key = answer["data"].asString();
    ASSERT_EQ(GetRequest((base + "/center/group?key=" + key).c_str(), answer, nullptr, 5), 0);
    EXPECT_EQ(answer["data"], JsonOf(R"([{"gid":"north","name":"North <depot> & \"co\""},
                                        {"gid":"south","name":"South"}])"));
    // A device belongs to the first group that names it.
    ASSERT_EQ(GetRequest((base + "/center/device?key=" + key).c_str(), answer, nullptr, 5), 0);
    EXPECT_EQ(answer["data"], JsonOf(R"([{"devid":"B-1","name":"bus","gid":"north"},
                                        {"devid":"C-2","name":"car","gid":""}])"));

    std::string page;
    const std::string terminals = base + "/cms_service.asmx/GetTerminalInfo?username=u&userpassword=";
    ASSERT_EQ(GetRequest((terminals + "p").c_str(), page, nullptr, 5), 0);
    EXPECT_EQ(page, tree.TerminalPage("u", "p"));
    EXPECT_NE(page.find("<group gid=\"north\" name=\"North &lt;depot&gt; &amp; &quot;co&quot;\">\n"
                        "    <terminal devid=\"B-1\" name=\"bus\"/>"),
              std::string::npos);
    // A wrong password is refused inside the page, not through the return code. The size limit
    // holds the refusal to a short text.
    ASSERT_EQ(GetRequest((terminals + "wrong").c_str(), page, nullptr, 5), 0);
    EXPECT_NE(page.find("error="), std::string::npos);
    EXPECT_LT(page.size(), 140u);
}

TEST(WebSimulator, PlansDisturbTheAnswersOfOnePath) {
    CSimWebServer server;
    ASSERT_TRUE(server.Start());
    SSimWebAnswer plain;
    plain.strBody = R"({"errorcode":0,"text":"0123456789"})";
    server.SetAnswer("GET", "/p", plain);
    const std::string url = server.BaseUrl() + "/p";

    // Each line replaces the plan that the previous one set for /p. "error 9" puts 9 into
    // servercode and still returns 0, "broken" makes parsing fail, and "chunked" and "late" must
    // not alter the content.
    struct Case {
        const char *line;
        int32_t code;
        const char *answer;  // null: not checked
    } cases[] = {
        {"webplan /p error 9", 0, R"({"errorcode":3,"servercode":9,"errorcause":"simulated error"})"},
        {"webplan /p broken", RC_PARSE_ERROR, nullptr},
        {"webplan /p chunked", 0, R"({"errorcode":0,"text":"0123456789"})"},
        {"webplan /p late 50", 0, R"({"errorcode":0,"text":"0123456789"})"},
        {"webplan /p now", 0, R"({"errorcode":0,"text":"0123456789"})"},
    };
    CSimBalanceService balance(server, 7000);
    CSimKeyService keys(server);
    CSimControl control;
    AddWebControlLines(control, balance, keys, server);
    for (const Case &c : cases) {
        std::ostringstream out;
        ASSERT_TRUE(control.Run(c.line, out));
        EXPECT_EQ(out.str(), std::string("ok [") + c.line + "]\n");
        Json::Value answer;
        EXPECT_EQ(GetRequest(url.c_str(), answer, nullptr, 5), c.code) << c.line;
        if (c.answer) {
            EXPECT_EQ(answer, JsonOf(c.answer)) << c.line;
        }
    }
    for (const char *bad : {"webplan p now", "webplan /p late", "webplan /p late -1",
                            "webplan /p error x", "webplan /p sometimes", "webplan /p now 5"}) {
        std::ostringstream out;
        // Run returns true for a malformed line too; only the output tells it from an accepted
        // one.
        EXPECT_TRUE(control.Run(bad, out));
        // rfind with position 0 can match only at the start, so this tests the prefix and leaves
        // the wording of the reason open.
        EXPECT_EQ(out.str().rfind(std::string("error [") + bad + "]: ", 0), 0u) << out.str();
    }

    // Unanswered until the plan changes, and until the server stops.
    server.Plans().Set("/p", SSimWebPlan{SIM_WEB_NONE, 0, 0});
    // Stopping comes last, because no further round could be served after it.
    for (bool bByStop : {false, true}) {
        // Read before the thread starts, so that a rise proves this round's request is being held.
        // Changing the plan before the request arrived would leave it waiting with nothing to
        // release it.
        const size_t holds = server.Plans().Holds();
        int32_t code = -1;
        std::thread request([&] {
            Json::Value answer;
            code = GetRequest(url.c_str(), answer, nullptr, 30);
        });
        ASSERT_TRUE(Eventually([&] { return server.Plans().Holds() > holds; }));
        if (bByStop)
            server.Stop();
        else
            server.Plans().Set("/p", SSimWebPlan{SIM_WEB_NONE, 0, 0});
        // The join makes it valid to read code, which the thread writes without a lock.
        request.join();
        if (!bByStop) {
            EXPECT_EQ(code, 0);
        }
    }
}
