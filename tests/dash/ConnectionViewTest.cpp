// The connection the page shows, derived from the library's answers on the session's state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dash/ConnectionView.h"
#include "dash/DashEvent.h"

namespace {

Json::Value Parsed(const std::string &text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

struct SStep {
    std::string strAnswer;  // members of "getsessionstate" that differ from an idle start
    std::string strState;
    std::string strDetail;
};

struct SScenario {
    const char *pszWhat;
    std::vector<SStep> steps;
};

const char kRefusedRelogin[] =
    R"("lastloginrefusal":{"errorcode":2,"relogin":true,)"
    R"("text":"{\"errorcause\":\"bad key\",\"errorcode\":2,\"key\":\"***\"}"})";
const char kFullLoginAsked[] =
    R"("lastloginrefusal":{"errorcode":600,"relogin":true,"text":"{}"})";
const char kConnectError[] = R"("lastconnecterror":{"code":111,"text":"connect error=111"})";

std::string Answer(const std::string &members) { return "{" + members + "}"; }

}  // namespace

TEST(ConnectionView, FollowsTheSessionStateStepByStep) {
    // The first connection with its login accepted, and the second after it was lost.
    const std::string first = R"("connectsmade":1,"loginsaccepted":1)";
    const std::string lost = R"("connectsmade":1,"connectslost":1,"loginsaccepted":1)";
    const std::string second = R"("connectsmade":2,"connectslost":1,"loginsaccepted":1)";
    const std::string connected = R"("statename":"connected",)";
    const std::string connecting = R"("statename":"connecting",)";
    const std::string loggedIn = R"(,"loggedin":true)";
    const std::string reloginRefused = std::string(R"(,"reloginsrefused":1,)") + kRefusedRelogin;
    const std::string fullLoginAsked = std::string(R"(,"reloginsrefused":1,)") + kFullLoginAsked;
    const std::string loginRefused =
        R"("loginstatusname":"refused","loginsrefused":1,"lastloginrefusal":)"
        R"({"errorcode":17,"relogin":false,"text":"{\"errorcode\":17}"},)";
    const std::string failed = std::string(R"(,"connectsfailed":2,)") + kConnectError;
    const std::string failedAgain = std::string(R"(,"connectsfailed":3,)") + kConnectError;
    const SScenario scenarios[] = {
        {"the first login",
         {{"", "connecting", ""},
          {R"("statename":"connecting")", "connecting", ""},
          {connected + R"("connectsmade":1)", "connected", ""},
          {connected + first + loggedIn, "logged in", ""}}},
        {"a drop and a relogin accepted without a notice",
         {{connected + first + loggedIn, "logged in", ""},
          {connecting + lost, "reconnecting", ""},
          {connected + second, "connected", ""},
          {connected + second + R"(,"reloginsaccepted":1)" + loggedIn, "logged in", ""}}},
        {"a relogin refused on the connection that stands, seen with it",
         {{connecting + lost, "reconnecting", ""},
          {connected + second + reloginRefused, "login refused", "relogin, errorcode 2: bad key"}}},
        {"a relogin refused before does not refuse the next connection",
         {{connected + second + reloginRefused, "login refused", "relogin, errorcode 2: bad key"},
          {connecting + R"("connectsmade":2,"connectslost":2)" + reloginRefused, "reconnecting",
           ""},
          {connected + R"("connectsmade":3,"connectslost":2)" + reloginRefused, "connected",
           ""}}},
        {"a relogin answered with the call for a full login",
         {{connected + second + fullLoginAsked, "connected", ""},
          {connected + second + fullLoginAsked + loggedIn, "logged in", ""}}},
        {"a full login refused, then the connection ended",
         {{connected + loginRefused + R"("connectsmade":1)", "login refused", "errorcode 17"},
          {connecting + loginRefused + lost, "login refused", "errorcode 17"}}},
        {"attempts that fail, before a connection and after one",
         {{connecting + R"("connectsmade":0)" + failed, "connecting",
           "last attempt: connect error=111"},
          {connected + first + failed + loggedIn, "logged in", ""},
          {connecting + lost + failed, "reconnecting", ""},
          {connecting + lost + failedAgain, "reconnecting", "last attempt: connect error=111"}}},
        {"the web key refused, which no count of the gateway's holds",
         {{R"("statename":"connecting","loginstatusname":"refused")", "login refused",
           "by the web key service"}}},
        {"the session stopped", {{R"("statename":"idle")", "stopped", ""}}},
    };
    for (const SScenario &scenario : scenarios) {
        CConnectionView view;
        for (const SStep &step : scenario.steps) {
            const Json::Value shown = view.Update(Parsed(Answer(step.strAnswer)));
            const std::string where = std::string(scenario.pszWhat) + ": " + step.strAnswer;
            EXPECT_EQ(shown["state"].asString(), step.strState) << where;
            EXPECT_EQ(shown["detail"].asString(), step.strDetail) << where;
            EXPECT_EQ(shown["loggedin"].asBool(), step.strState == "logged in") << where;
        }
    }
}

TEST(ConnectionView, CountsLossesReloginsAndRefusals) {
    CConnectionView view;
    const Json::Value shown = view.Update(Parsed(Answer(
        R"("statename":"connected","loggedin":true,"connectsmade":4,"connectslost":3,)"
        R"("loginsaccepted":1,"reloginsaccepted":2,"loginsrefused":1,"reloginsrefused":1,)"
        R"("lastloginrefusal":{"errorcode":600,"relogin":true,"text":"{}"},)" +
        std::string(kConnectError))));
    EXPECT_EQ(DashJsonText(shown),
              R"({"connecterror":{"code":111,"text":"connect error=111"},"detail":"",)"
              R"("loggedin":true,"logins":3,"reconnects":3,"refusal":{"errorcode":600,)"
              R"("relogin":true,"text":"{}"},"refusals":2,"relogins":2,"state":"logged in"})");
    // What is not what the library writes counts as nothing.
    const Json::Value odd = view.Update(Parsed(
        R"({"statename":7,"loggedin":"yes","connectslost":-1,"lastloginrefusal":[1]})"));
    EXPECT_EQ(odd["state"].asString(), "connecting");
    EXPECT_FALSE(odd["loggedin"].asBool());
    EXPECT_EQ(odd["reconnects"].asUInt64(), 0u);
    EXPECT_EQ(odd["refusal"]["errorcode"].asInt(), 0);
}
