// The web query commands against the simulator's query services: what each request carries,
// where it goes and with which key, and what reaches the application.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WebClosedPort.h"
#include "common/WebQuerySimFixture.h"
#include "support/Text.h"

namespace {

const char kTerminal[] = "BUS-101";
const char kStart[] = "2024-05-01 00:00:00";
const char kEnd[] = "2024-05-31 23:59:59";

Json::Value Range(Json::Value param = Json::Value(Json::objectValue)) {
    param["starttime"] = kStart;
    param["endtime"] = kEnd;
    return param;
}

Json::Value TerminalRange() {
    Json::Value param = Range();
    param["terid"] = kTerminal;
    return param;
}

Json::Value Terminals() {
    Json::Value param = Range();
    param["ter_array"].append(kTerminal);
    param["ter_array"].append("TRK-201");
    param["type"] = 1;
    return param;
}

class WebQueryTest : public WebQuerySimFixture {
protected:
    void SetUp() override {
        WebQuerySimFixture::SetUp();
        m_pQueries->SetRecords(kTerminal, JsonOf(R"({
            "video": [{"date": "2024-05-02", "filetype": 1}, {"date": "2024-06-01", "filetype": 1}],
            "blackbox": ["2024-05-03"],
            "files": [{"chn": 1, "filetype": 1, "starttime": "2024-05-02 07:00:00"},
                      {"chn": 6, "filetype": 1, "starttime": "2024-05-02 08:00:00"}],
            "detail": [{"time": "2024-05-03 08:12:30", "speed": 47}],
            "events": ["2024-05-03 08:12:30"],
            "cases": [{"time": "2024-05-03 08:12:30", "case": "hard braking"}]})"));
    }
};

}  // namespace

TEST_F(WebQueryTest, EachQueryAsksItsServiceWithItsMembersAndTheSessionKey) {
    const struct {
        const char *command;
        Json::Value param;
        const char *method;
        const char *path;
        std::map<std::string, std::string> query;  // "<key>" stands for the session's key
        const char *body;                           // the members expected, "<key>" as above
        const char *data;                           // the "data" delivered
    } cases[] = {
        {"query_recmonth", TerminalRange(), "GET", "/video/dates/BUS-101",
         {{"starttime", kStart}, {"endtime", kEnd}, {"key", "<key>"}}, nullptr,
         R"([{"date":"2024-05-02","filetype":1}])"},
        {"query_recfile", TerminalRange(), "GET", "/video/filelist/BUS-101",
         {{"starttime", kStart}, {"endtime", kEnd}, {"filetype", "0"}, {"chn", "1,2,3,4"},
          {"key", "<key>"}},
         nullptr, R"([{"chn":1,"filetype":1,"starttime":"2024-05-02 07:00:00"}])"},
        {"query_bbdetail", TerminalRange(), "GET", "/blackbox/detail/BUS-101",
         {{"starttime", kStart}, {"endtime", kEnd}, {"key", "<key>"}}, nullptr,
         R"([{"time":"2024-05-03 08:12:30","speed":47}])"},
        {"getalmdealreason", Json::Value(Json::objectValue), "GET", "/Plugin/zalarmconfig/",
         {{"key", "<key>"}}, nullptr, "[]"},
        {"query_bbmonth", TerminalRange(), "POST", "/blackbox/dates/param", {},
         R"({"key":"<key>","terid":"BUS-101","starttime":"2024-05-01 00:00:00",
             "endtime":"2024-05-31 23:59:59","type":null,"param":"{}"})",
         R"(["2024-05-03"])"},
        {"query_bbexist", Terminals(), "POST", "/blackbox/exist/param", {},
         R"({"key":"<key>","ter_array":["BUS-101","TRK-201"],"starttime":"2024-05-01 00:00:00",
             "endtime":"2024-05-31 23:59:59","type":1,"param":"{}"})",
         R"([{"terid":"BUS-101","state":1},{"terid":"TRK-201","state":0}])"},
        {"query_recexist", Terminals(), "POST", "/video/exist/param", {},
         R"({"key":"<key>","ter_array":["BUS-101","TRK-201"],"starttime":"2024-05-01 00:00:00",
             "endtime":"2024-05-31 23:59:59"})",
         R"([{"terid":"BUS-101","state":1},{"terid":"TRK-201","state":0}])"},
        {"query_bbcasedetail", TerminalRange(), "POST", "/case/detail/param", {},
         R"({"key":"<key>","terid":"BUS-101","starttime":"2024-05-01 00:00:00",
             "endtime":"2024-05-31 23:59:59","param":"{}"})",
         R"([{"time":"2024-05-03 08:12:30","case":"hard braking"}])"},
        {"query_bbeventtime", TerminalRange(), "POST", "/blackbox/event", {},
         R"({"key":"<key>","terid":"BUS-101","starttime":"2024-05-01 00:00:00",
             "endtime":"2024-05-31 23:59:59","type":null,"param":"{}"})",
         R"(["2024-05-03 08:12:30"])"},
        {"GetClientStrategy", JsonOf(R"({"devid":"BUS-101"})"), "POST",
         "/API/ZAlarmCenter/Default.ashx", {{"Action", "GetClientStrategy"}},
         R"({"devid":"BUS-101","block":1})", "{}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const size_t before = m_web.Requests().size();
        const SResult result = Block(c.command, c.param);
        EXPECT_EQ(result.nCode, RC_OK);
        ASSERT_EQ(m_web.Requests().size(), before + 1);
        const SSimWebRequest request = m_web.Requests().back();
        EXPECT_EQ(request.strMethod, c.method);
        EXPECT_EQ(request.strPath, c.path);
        std::multimap<std::string, std::string> query;
        for (const auto &member : c.query)
            query.emplace(member.first, member.second == "<key>" ? m_strKey : member.second);
        EXPECT_EQ(request.params, query);
        if (c.body) {
            std::string body = c.body;
            ReplaceAll(body, "<key>", m_strKey);
            EXPECT_EQ(BodyOf(request), JsonOf(body));
        }
        EXPECT_EQ(result.jOutput["errorcode"], 0);
        EXPECT_EQ(result.jOutput["data"], JsonOf(c.data));
    }
}
