#include <gtest/gtest.h>

#include "support/Json.h"
#include "web/JsonRequest.h"
#include "web/SimWebServer.h"

TEST(WebSimulator, StartsOnAPortAnswersUnknownPathsAndRefusesATakenPort) {
    std::unique_ptr<CSimWebServer> server = StartSimWebServer(0);
    ASSERT_TRUE(server);
    ASSERT_NE(server->Port(), 0);
    Json::Value answer;
    EXPECT_EQ(GetRequest((server->BaseUrl() + "/nowhere?a=1").c_str(), answer, nullptr, 5), 0);
    EXPECT_EQ(answer["servercode"], 404);
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0].strTarget, "/nowhere?a=1");
    EXPECT_FALSE(StartSimWebServer(server->Port()));
}
