// The web query commands against the simulator's query services: what each request carries,
// where it goes and with which key, and what reaches the application.
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/LocalText.h"
#include "common/ProcessThreads.h"
#include "common/TimeBound.h"
#include "common/WebClosedPort.h"
#include "common/WebQuerySimFixture.h"
#include "handlers/HandlerRegistry.h"
#include "support/Text.h"
#include "web/SimJsonAnswer.h"
#include "web/SimWebPlan.h"

namespace {

// SetUp loads this terminal's records, and the canned answers and plans below name it in their
// paths, so changing it here alone breaks those literals.
const char kTerminal[] = "BUS-101";
// The range is the whole of May 2024. The record dated 2024-06-01 in SetUp falls outside it, which
// lets the tests see that a query is limited to its range.
const char kStart[] = "2024-05-01 00:00:00";
const char kEnd[] = "2024-05-31 23:59:59";

// Works on its own copy and hands it back, so a caller's object stays as it was. The default is an
// empty object, and range members already in the argument are overwritten.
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

// Members for the commands that ask about several terminals at once: a list in "ter_array" and a
// "type", with no "terid".
Json::Value Terminals() {
    Json::Value param = Range();
    param["ter_array"].append(kTerminal);
    param["ter_array"].append("TRK-201");
    param["type"] = 1;
    return param;
}

// Records a half of a combined query that walking the merged list for each record took
// seconds to merge.
const int kLargeHalf = 16000;

// Gives each test the simulators of the base fixture plus one known set of records for kTerminal.
// Tests that need other data replace the records, a whole answer or the way a path behaves before
// they send their command.
class WebQueryTest : public WebQuerySimFixture {
protected:
    // A "query_bbrecmonth" by handle whose halves list kLargeHalf dates each, half of them
    // alike, once its merge begins (its video half answered): the threads it started.
    std::set<unsigned long> StartLargeMerge(uint32_t &handle) {
        Json::Value dates(Json::arrayValue), records(Json::arrayValue);
        // The dates run from #0 to #15999 and the records over the even numbers from #0 to #31998.
        // The first 8000 records therefore meet a date of the other half and the last 8000 do not,
        // which leaves 24000 different dates to merge. The file type alternates between 1 and 2.
        for (int i = 0; i < kLargeHalf; ++i) {
            dates.append("2024-05-01 #" + std::to_string(i));
            Json::Value record(Json::objectValue);
            record["date"] = "2024-05-01 #" + std::to_string(2 * i);
            record["filetype"] = 1 + i % 2;
            records.append(record);
        }
        m_web.SetAnswer("POST", "/blackbox/dates/param",
                        SimJsonAnswer(SimServiceResult("data", dates)));
        m_web.SetAnswer("GET", std::string("/video/dates/") + kTerminal,
                        SimJsonAnswer(SimServiceResult("data", records)));
        // Taken before the command, so that the threads found later and missing here are the ones
        // started since. A thread that was already running is left out even if it works on the
        // query.
        const std::set<unsigned long> before = ThreadIdsOfProcess();
        // The checks here are EXPECT because gtest's ASSERT returns without a value, which a
        // function returning a set cannot do. Callers check that the set is not empty before they
        // rely on it.
        EXPECT_EQ(Cmd("query_bbrecmonth", TerminalRange(), &handle), RC_OK);
        // Logged once the whole answer is in, just before it is parsed and merged.
        EXPECT_TRUE(Eventually(
            [&] { return m_capture.Contains("Get Request " + m_web.BaseUrl() + "/video/dates/"); }));
        std::set<unsigned long> started;
        for (unsigned long id : ThreadIdsOfProcess())
            if (!before.count(id)) started.insert(id);
        return started;
    }

    // The base runs first, since m_pQueries is used straight after it. Two records are there to be
    // filtered out: the video date 2024-06-01 lies after kEnd, and the file on channel 6 is not
    // among the channels "1,2,3,4" that the file query asks for.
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

// Walks one table, a row for each command, and runs the command blocking. Method, path,
// parameters, body and delivered data are compared whole, so a member too many fails just as a
// missing one does. The rows also fix what a command without optional members sends: "type" goes
// out as null and the conditions as the text "{}".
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
         R"({"devid":"BUS-101"})", "{}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // The login has already sent requests, so only the growth of the list tells what this
        // command sent.
        const size_t before = m_web.Requests().size();
        const SResult result = Block(c.command, c.param);
        EXPECT_EQ(result.nCode, RC_OK);
        // Exactly one request for each command. It is an ASSERT because back() would otherwise
        // return a request of an earlier row or of the login.
        ASSERT_EQ(m_web.Requests().size(), before + 1);
        const SSimWebRequest request = m_web.Requests().back();
        EXPECT_EQ(request.strMethod, c.method);
        EXPECT_EQ(request.strPath, c.path);
        // The session's key is known only at run time, so the placeholder is replaced here. A
        // multimap keeps repeated names, so a parameter sent twice makes the comparison fail.
        std::multimap<std::string, std::string> query;
        for (const auto &member : c.query)
            query.emplace(member.first, member.second == "<key>" ? m_strKey : member.second);
        EXPECT_EQ(request.params, query);
        // Rows with a null body are the GET queries, whose body is not looked at. The others are
        // compared as parsed JSON, so member order and spacing do not matter.
        if (c.body) {
            std::string body = c.body;
            ReplaceAll(body, "<key>", m_strKey);
            EXPECT_EQ(BodyOf(request), JsonOf(body));
        }
        EXPECT_EQ(result.jOutput["errorcode"], 0);
        EXPECT_EQ(result.jOutput["data"], JsonOf(c.data));
    }
}

// Follows the conditions through two levels of escaping: the compact JSON text has its quotes
// escaped once, then that text is escaped again as a string inside the body.
TEST_F(WebQueryTest, BlackBoxConditionsTravelAsATextEscapedTwice) {
    Json::Value param = Terminals();
    // The members are given as n, then a, but JsonCpp keeps object members sorted by name, so the
    // text expected below starts with "a".
    param["param"] = JsonOf(R"({"n":1,"a":"x y"})");
    param["ter_array"].append("A~~B");
    ASSERT_EQ(Block("query_bbexist", param).nCode, RC_OK);
    const SSimWebRequest request = RequestsTo("/blackbox/exist/param").back();
    // Once decoded, the body's "param" is the conditions' compact text with its quotes escaped.
    EXPECT_EQ(BodyOf(request)["param"].asString(), "{\\\"a\\\":\\\"x y\\\",\\\"n\\\":1}\n");
    // On the wire each inner quote has three backslashes before it: the first two decode to one
    // backslash, the third and the quote to a quote. Parsing the body hides this, so the raw text
    // is searched.
    EXPECT_NE(request.strBody.find(R"("param":"{\\\"a\\\":)"), std::string::npos)
        << request.strBody;
    // The framing marks go, and with them any that the application's values held.
    EXPECT_EQ(BodyOf(request)["ter_array"][2], "AB");
}

// Runs a second server beside the fixture's one, so that the server a request reaches shows which
// address was used, and its "key" parameter shows which key.
TEST_F(WebQueryTest, AddressAndKeyFromTheCommandBeforeTheTableAndTheSession) {
    CSimWebServer other;
    ASSERT_TRUE(other.Start());
    // Both servers share one key service, so the key added next is known to this server's query
    // services as well.
    CSimQueryServices otherQueries(other, *m_pKeys);
    m_pKeys->AddKey("key-of-the-command");
    Json::Value param = TerminalRange();
    param["svrip"] = "127.0.0.1";
    param["svrport"] = other.Port();
    param["key"] = "key-of-the-command";
    EXPECT_EQ(Block("query_recmonth", param).nCode, RC_OK);
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(Param(other.Requests()[0], "key"), "key-of-the-command");
    EXPECT_TRUE(RequestsTo("/video/dates/").empty());

    // The alarm history takes the command's key only with the command's address.
    param["idlist"].append(kTerminal);
    EXPECT_EQ(Block("queryalm", param).nCode, RC_OK);
    ASSERT_EQ(other.Requests().size(), 2u);
    EXPECT_EQ(Param(other.Requests()[1], "key"), "key-of-the-command");
    // The command still holds its own "key" and "svrport"; only the address is gone. That is
    // enough to send the query to the fixture's server with the session's key, in the URL and in
    // the body alike.
    param.removeMember("svrip");
    EXPECT_EQ(Block("queryalm", param).nCode, RC_OK);
    ASSERT_EQ(RequestsTo("/alarm/query/untreated").size(), 1u);
    const SSimWebRequest untreated = RequestsTo("/alarm/query/untreated")[0];
    EXPECT_EQ(Param(untreated, "key"), m_strKey);
    EXPECT_EQ(BodyOf(untreated)["key"], m_strKey);
    // Stopped while otherQueries still exists: locals are destroyed in reverse order, so the query
    // services would go before the server they answer for.
    other.Stop();
}

// Only the "wcms" entry of the balance table is pointed at a second server, which has reasons of
// its own. Getting those reasons back shows that the command follows this entry.
TEST_F(WebQueryTest, DealReasonsComeFromTheWcmsEntryOfTheTable) {
    CSimWebServer wcms;
    ASSERT_TRUE(wcms.Start());
    CSimQueryServices wcmsQueries(wcms, *m_pKeys);
    wcmsQueries.SetDealReasons(JsonOf(R"([{"id":1,"text":"false alarm"}])"));
    Json::Value table = m_pBalance->Table();
    table["wcms"]["port"] = wcms.Port();
    m_pBalance->SetTable(table);
    // A new login makes the session take up the changed table. The key compared at the end is read
    // from the library after it, not from the fixture's member.
    ASSERT_EQ(LogIn(), RC_OK);
    const SResult result = Block("getalmdealreason", Json::Value(Json::objectValue));
    EXPECT_EQ(result.nCode, RC_OK);
    EXPECT_EQ(result.jOutput["data"], JsonOf(R"([{"id":1,"text":"false alarm"}])"));
    ASSERT_EQ(wcms.Requests().size(), 1u);
    EXPECT_EQ(Param(wcms.Requests()[0], "key"), GetTarvo().GetWebKey());
    wcms.Stop();
}

// Covers three cases in turn: both halves answering, the video half failing, and conditions that
// leave the video half out.
TEST_F(WebQueryTest, MergedExistenceAsksTheVideoHalfOnlyWithoutConditions) {
    m_web.SetAnswer("POST", "/blackbox/exist/param",
                    SimJsonAnswer(JsonOf(R"({"errorcode":0,"data":[{"terid":"A","state":1}]})")));
    m_web.SetAnswer("POST", "/video/exist/param", SimJsonAnswer(JsonOf(R"({"errorcode":0,
        "data":[{"terid":"A","state":2},{"terid":"B","state":0},{"terid":"C","state":3}]})")));
    SResult result = Block("query_bbrecexist", Terminals());
    // Terminal A is in both halves with states 1 and 2 and comes out once, with 2. B has state 0
    // and is dropped. C is known to the video half alone and is kept.
    EXPECT_EQ(result.nCode, RC_OK);
    EXPECT_EQ(result.jOutput["data"],
              JsonOf(R"([{"terid":"A","state":2},{"terid":"C","state":3}])"));
    EXPECT_EQ(result.jOutput["failed"], 0);
    EXPECT_EQ(result.jOutput["blackbox"], JsonOf(R"([{"terid":"A","state":1}])"));
    ASSERT_EQ(RequestsTo("/video/exist/param").size(), 1u);
    // Both halves get the same body text, although "query_recexist" on its own sends this path a
    // body without "type" and "param".
    EXPECT_EQ(RequestsTo("/video/exist/param")[0].strBody,
              RequestsTo("/blackbox/exist/param")[0].strBody);

    // Its own failure shows in "failed" bit 2; the black-box half still lists its terminals.
    m_web.Plans().Set("/video/exist/param", SSimWebPlan{SIM_WEB_ERROR, 0, 7});
    result = Block("query_bbrecexist", Terminals());
    EXPECT_EQ(result.nCode, 7);
    EXPECT_EQ(result.jOutput["failed"], 2);
    EXPECT_EQ(result.jOutput["data"], JsonOf(R"([{"terid":"A","state":1}])"));

    // With a condition set, the count stays at the two video requests made above. The half that
    // was not asked appears as null and does not count as failed.
    Json::Value conditions = Terminals();
    conditions["param"]["alarmtype"] = 3;
    result = Block("query_bbrecexist", conditions);
    EXPECT_EQ(result.nCode, RC_OK);
    EXPECT_EQ(RequestsTo("/video/exist/param").size(), 2u);
    EXPECT_TRUE(result.jOutput["video"].isNull());
    EXPECT_EQ(result.jOutput["failed"], 0);
}

// Checks how one date's flags are put together from the two halves, then that a broken black-box
// answer costs only its own part of the calendar.
TEST_F(WebQueryTest, MergedCalendarEachHalfFailingOnItsOwn) {
    m_pQueries->SetRecords(kTerminal, JsonOf(R"({"blackbox": ["2024-05-03"],
        "video": [{"date": "2024-05-03", "filetype": 1},
                  {"date": "2024-05-09", "filetype": 2}]})"));
    SResult result = Block("query_bbrecmonth", TerminalRange());
    EXPECT_EQ(result.nCode, RC_OK);
    // 2024-05-03 is in both halves, and its file type 1 sets only "hasrecord" beside
    // "hasblackbox". 2024-05-09 has file type 2, which sets "hasrecord" and "hasalmrec" together.
    // Arrays compare in order, so the sequence of the dates is checked too.
    EXPECT_EQ(result.jOutput["data"], JsonOf(R"([
        {"hasblackbox":true,"hasrecord":true,"hasalmrec":false,"date":"2024-05-03"},
        {"hasblackbox":false,"hasrecord":true,"hasalmrec":true,"date":"2024-05-09"}])"));
    EXPECT_EQ(result.jOutput["failed"], 0);

    m_web.Plans().Set("/blackbox/dates/param", SSimWebPlan{SIM_WEB_BROKEN, 0, 0});
    result = Block("query_bbrecmonth", TerminalRange());
    EXPECT_EQ(result.nCode, RC_PARSE_ERROR);
    // Bit 1 stands for the black-box half, as bit 2 does for the video half. Both dates remain
    // because the video half has them both.
    EXPECT_EQ(result.jOutput["failed"], 1);
    EXPECT_EQ(result.jOutput["data"].size(), 2u);
    EXPECT_TRUE(m_capture.Contains("Search blackboxRecord month failed!207"));
}

// Goes through the ways a request can fail: nobody listening, an unreadable answer, and an error
// code from the service. Some commands deliver an object describing the error, others little more
// than the code, so both kinds are tried.
TEST_F(WebQueryTest, FailedRequestsDeliverTheirCodeOrTheErrorObject) {
    WebClosedPort closed;
    Json::Value nowhere = TerminalRange();
    nowhere["svrip"] = "127.0.0.1";
    nowhere["svrport"] = closed.Port();
    SResult result = Block("query_bbdetail", nowhere);
    EXPECT_EQ(result.nCode, RC_REQUEST_FAILED);
    EXPECT_EQ(result.jOutput["errorcause"], "request server failed!");
    // The reported URL is the encoded one, with a space as %20 and a colon as %3A, and the key is
    // masked as ***.
    EXPECT_EQ(result.jOutput["errorsource"],
              closed.BaseUrl() + "/blackbox/detail/BUS-101?starttime=2024-05-01%2000%3A00%3A00"
                                 "&endtime=2024-05-31%2023%3A59%3A59&key=***");
    result = Block("query_recmonth", nowhere);
    EXPECT_EQ(result.nCode, RC_REQUEST_FAILED);
    // The payload lookup adds "response":null, as for every handler's answer.
    EXPECT_EQ(result.jOutput, JsonOf(R"({"errorcode":208,"response":null})"));
    EXPECT_TRUE(m_capture.Contains("Search record month failed!208"));

    m_web.Plans().Set("/video/filelist/BUS-101", SSimWebPlan{SIM_WEB_BROKEN, 0, 0});
    result = Block("query_recfile", TerminalRange());
    EXPECT_EQ(result.nCode, RC_PARSE_ERROR);
    EXPECT_EQ(result.jOutput["errorcause"], "Parse json exception!");
    // Only the type is checked, since the text depends on what the simulator sends as a broken
    // answer.
    EXPECT_TRUE(result.jOutput["errorcontent"].isString());

    // A service's own refusal: moved to "servercode" by a GET, kept by a POST.
    m_web.Plans().Set("/video/dates/BUS-101", SSimWebPlan{SIM_WEB_ERROR, 0, 5});
    result = Block("query_recmonth", TerminalRange());
    EXPECT_EQ(result.nCode, RC_FAILED);
    EXPECT_EQ(result.jOutput["servercode"], 5);
    m_web.Plans().Set("/blackbox/dates/param", SSimWebPlan{SIM_WEB_ERROR, 0, 5});
    result = Block("query_bbmonth", TerminalRange());
    EXPECT_EQ(result.nCode, 5);
    EXPECT_EQ(result.jOutput["servercode"], 5);

    // Late and chunked answers arrive whole.
    m_web.Plans().Set("/video/dates/BUS-101", SSimWebPlan{SIM_WEB_CHUNKED, 0, 0});
    result = Block("query_recmonth", TerminalRange());
    EXPECT_EQ(result.nCode, RC_OK);
    EXPECT_EQ(result.jOutput["data"].size(), 1u);
    m_web.Plans().Set("/blackbox/event", SSimWebPlan{SIM_WEB_LATE, 200, 0});
    result = Block("query_bbeventtime", TerminalRange());
    EXPECT_EQ(result.nCode, RC_OK);
    EXPECT_EQ(result.jOutput,
              JsonOf(R"({"data":["2024-05-03 08:12:30"],"errorcode":0,"response":null})"));
}

// Reads each result through its handle with "getresult", the way that also returns an extra
// number. That number is 1 for the deal reasons and the balance info and 0 for the other commands
// in the table.
TEST_F(WebQueryTest, ResultsByHandleCarryTheirExtraValue) {
    const struct {
        const char *command;
        int32_t extra;
    } cases[] = {{"getalmdealreason", 1}, {"getbalanceinfo", 1}, {"query_recmonth", 0},
                 {"queryalm", 0}, {"getloginkey", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        uint32_t handle = 0;
        ASSERT_EQ(Cmd(c.command, TerminalRange(), &handle), RC_OK);
        ASSERT_NE(handle, 0u);
        // Starts at a value that no row expects, so a call that leaves it untouched fails for 0 as
        // well as for 1.
        int32_t extra = -1;
        char buffer[8192];
        EXPECT_EQ(RunCommand(HandleCommand("getresult", handle, ",\"block\":1,\"time\":10"), buffer,
                             sizeof buffer, &extra),
                  RC_OK);
        EXPECT_EQ(extra, c.extra);
        EXPECT_EQ(RunCommand(HandleCommand("closehandle", handle)), RC_OK);
    }
}

// Without an address both commands answer from what the session holds; with one they ask that
// server. The counts of requests and of issued keys tell the two cases apart, as the answers alone
// could look alike.
TEST_F(WebQueryTest, BalanceInfoAndLoginKeyFromTheSessionOrTheirServer) {
    SResult result = Block("getbalanceinfo", Json::Value(Json::objectValue));
    EXPECT_EQ(result.nCode, RC_OK);
    Json::Value table = result.jOutput;
    // The rest of the answer is the balance table itself, so once the code is taken out the two
    // can be compared whole.
    table.removeMember("errorcode");
    EXPECT_EQ(table, m_pBalance->Table());
    EXPECT_EQ(RequestsTo("/serversforclient/").size(), 1u);  // the login's only

    Json::Value server(Json::objectValue);
    server["svrip"] = "127.0.0.1";
    server["svrport"] = m_web.Port();
    result = Block("getbalanceinfo", server);
    EXPECT_EQ(result.nCode, RC_OK);
    EXPECT_EQ(result.jOutput["clientgate"], m_pBalance->Table()["clientgate"]);
    EXPECT_EQ(RequestsTo("/serversforclient/").size(), 2u);

    result = Block("getloginkey", Json::Value(Json::objectValue));
    EXPECT_EQ(result.nCode, RC_OK);
    EXPECT_EQ(result.jOutput,
              JsonOf(R"({"errorcode":0,"response":null,"data":")" + m_strKey + "\"}"));
    // Still the single key from the login: the answer above came from the session and no new key
    // was issued.
    EXPECT_EQ(m_pKeys->Keys().size(), 1u);

    // Asked of the key service: with the session's credentials, then with others.
    result = Block("getloginkey", server);
    EXPECT_EQ(result.nCode, RC_OK);
    ASSERT_EQ(m_pKeys->Keys().size(), 2u);
    // The delivered key is the second one issued, not the session's own.
    EXPECT_EQ(result.jOutput["data"], m_pKeys->Keys()[1]);
    server["username"] = kUser;
    server["password"] = "not the password";
    result = Block("getloginkey", server);
    EXPECT_EQ(result.nCode, RC_FAILED);
    EXPECT_EQ(result.jOutput["servercode"], SIM_KEY_BAD_CREDENTIALS);
}

// The simulator takes the request and never answers, so the handler's time-out is what ends the
// command. The single request shows that it is not sent again.
TEST_F(WebQueryTest, BlockingQuerySlowerThanItsTimeOutGives206AndStopsItsRequest) {
    TimeScale fast(10);
    // A POST: its inactivity limit (30 s) is far beyond the handler's time-out (2 passes).
    m_web.Plans().Set("/blackbox/dates/param", SSimWebPlan{SIM_WEB_NONE, 0, 0});
    Json::Value param = TerminalRange();
    param["timeout"] = 2;
    EXPECT_EQ(Block("query_bbmonth", param).nCode, RC_TIMEOUT);
    EXPECT_EQ(RequestsTo("/blackbox/dates/param").size(), 1u);
}

// The command blocks and names a callback as well. The result goes back to the waiting caller and
// must not arrive a second time through the callback.
TEST_F(WebQueryTest, BlockingQueryDeliversToItsCallerOnly) {
    Json::Value param = WithCallback(TerminalRange());
    EXPECT_EQ(Block("query_recmonth", param).nCode, RC_OK);
    // A later query by callback: once it has arrived, the blocking one would have too.
    param.removeMember("block");
    ASSERT_EQ(Cmd("query_bbdetail", param), RC_OK);
    ASSERT_TRUE(Eventually([&] { return !Deliveries("query_bbdetail").empty(); }));
    EXPECT_TRUE(Deliveries("query_recmonth").empty());
    EXPECT_EQ(Deliveries("query_bbdetail")[0]["response"]["data"].size(), 1u);
}

// Each alarm record travels as JSON text inside the answer and reaches the application as an
// object. The second part feeds in a record that cannot be parsed.
TEST_F(WebQueryTest, AlarmHistoryRecordsArriveAsJsonAndOneBrokenRecordDropsTheAnswer) {
    m_pQueries->SetUntreatedAlarms({JsonOf(R"({"alarmid":"A-1","devid":"BUS-101",
        "alarminfo":{"text":"door \"left\" open"}})"),
                                    JsonOf(R"({"alarmid":"A-2","devid":"TRK-201"})")});
    Json::Value param(Json::objectValue);
    param["atype"] = 3;
    SResult result = Block("historyalmquery", param);
    EXPECT_EQ(result.nCode, RC_OK);
    ASSERT_EQ(result.jOutput["d"].size(), 2u);
    // Being able to index "s" by member shows that it was parsed, and the quotes in the text show
    // that the escaping was undone exactly once.
    EXPECT_EQ(result.jOutput["d"][0]["s"]["alarminfo"]["text"], "door \"left\" open");
    const Json::Value body = BodyOf(RequestsTo("/alarm/query/untreated").back());
    // The command's "atype" is sent as "alarmtype", and a command without "idlist" sends an empty
    // array. Adding an identifier below narrows the answer from two records to one.
    EXPECT_EQ(body["alarmtype"], 3);
    EXPECT_EQ(body["idlist"], Json::Value(Json::arrayValue));
    param["idlist"].append("TRK-201");
    result = Block("queryalm", param);
    ASSERT_EQ(result.jOutput["d"].size(), 1u);
    EXPECT_EQ(result.jOutput["d"][0]["s"]["alarmid"], "A-2");

    // The first "s" decodes to an object text whose quotes are still escaped; the second is cut
    // off after "{no".
    m_web.SetAnswer("POST", "/alarm/query/untreated",
                    SimJsonAnswer(JsonOf(
                        R"({"errorcode":0,"d":[{"s":"{\\\"a\\\":1}"},{"s":"{no"}]})")));
    uint32_t handle = 0;
    ASSERT_EQ(Cmd("queryalm", param, &handle), RC_OK);
    // No result will come, so the log line is the sign that the answer was handled. Without this
    // wait, an empty "getresult" could just mean that the query was still running.
    ASSERT_TRUE(Eventually([&] { return m_capture.Contains("drop data json data:"); }));
    EXPECT_TRUE(m_capture.Contains("query alarm history:Parse Json error:"));
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_NO_RESULT);
}

// After "uninit" both alarm history commands are refused at once, while "getloginkey" is still
// accepted and given a handle.
TEST_F(WebQueryTest, AlarmHistoryWantsAnInitialisedLibrary) {
    ASSERT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);
    EXPECT_EQ(Cmd("queryalm", Json::Value(Json::objectValue)), RC_NOT_INIT);
    EXPECT_EQ(Cmd("historyalmquery", Json::Value(Json::objectValue)), RC_NOT_INIT);
    uint32_t handle = 0;
    EXPECT_EQ(Cmd("getloginkey", Json::Value(Json::objectValue), &handle), RC_OK);
}

// Puts characters with a meaning in URLs into values and checks that the server reads each value
// back unchanged. The "%2F" must arrive as those three characters, so the percent sign itself has
// to be escaped.
TEST_F(WebQueryTest, ValuesInTheUrlCannotAddParametersOrChangeThePath) {
    Json::Value param = TerminalRange();
    // Local text in, UTF-8 on the wire.
    param["terid"] = "T&key=x#/../a b?" LOCAL_E_ACUTE "%2F";
    param["starttime"] = "2024-05-01&chn=9";
    ASSERT_EQ(Block("query_recmonth", param).nCode, RC_OK);
    SSimWebRequest request = m_web.Requests().back();
    EXPECT_EQ(request.strPath, "/video/dates/T&key=x#/../a b?\xC3\xA9%2F");
    // Three parameters are the start, the end and the key. The "&chn=9" inside the start time did
    // not become a fourth, nor did the "&key=x" in the path.
    EXPECT_EQ(request.params.size(), 3u);
    EXPECT_EQ(Param(request, "starttime"), "2024-05-01&chn=9");
    EXPECT_EQ(Param(request, "key"), m_strKey);

    Json::Value login(Json::objectValue);
    login["svrip"] = "127.0.0.1";
    login["svrport"] = m_web.Port();
    login["username"] = "bob&password=x";
    login["password"] = "p&w#d=?";
    // These credentials are refused, which does not matter here: the request that reached the key
    // service is what the next checks read.
    EXPECT_EQ(Block("getloginkey", login).nCode, RC_FAILED);
    request = RequestsTo("/key").back();
    EXPECT_EQ(request.params.size(), 2u);
    EXPECT_EQ(Param(request, "username"), "bob&password=x");
    EXPECT_EQ(Param(request, "password"), "p&w#d=?");

    // A server address that is no host name or address goes nowhere.
    const size_t before = m_web.Requests().size();
    // Pasted into a URL as it stands, this address would lead to the simulator and a valid path.
    // The unchanged request count shows that it was not used that way.
    param["svrip"] = "127.0.0.1:" + std::to_string(m_web.Port()) + "/video/dates/x?";
    param["svrport"] = m_web.Port();
    EXPECT_EQ(Block("query_recmonth", param).nCode, RC_REQUEST_FAILED);
    EXPECT_EQ(m_web.Requests().size(), before);
}

// Eight queries by handle and one blocking query hang on a server that does not answer. Half of
// the handles are closed by the application, and "uninit" has to end the rest and release the
// blocked caller.
TEST_F(WebQueryTest, CloseHandleAndUninitEndQueriesThatAServerStalls) {
    m_web.Plans().Set("/video/dates/BUS-101", SSimWebPlan{SIM_WEB_NONE, 0, 0});
    m_web.Plans().Set("/blackbox/dates/param", SSimWebPlan{SIM_WEB_NONE, 0, 0});
    // Counted after the login, so the session's threads are included. They end with "uninit" too,
    // which is why the count must come out lower at the end, not equal.
    const size_t threadsBefore = ThreadsOfProcess();
    const int kQueries = 8;
    std::vector<uint32_t> handles(kQueries);
    // Odd numbers send a GET and even ones a POST, four of each, so both kinds of request are
    // ended while they wait. With the blocking query, five go to the video path and four to the
    // black-box path.
    for (int i = 0; i < kQueries; ++i)
        ASSERT_EQ(Cmd(i % 2 ? "query_recmonth" : "query_bbmonth", TerminalRange(), &handles[i]),
                  RC_OK);
    // A blocking query waits on another application thread meanwhile.
    std::thread blocked([] {
        Json::Value param = TerminalRange();
        param["timeout"] = 1;
        Block("query_recmonth", param);
    });
    // Every query's request, the blocking one's too, is at the stalling server.
    ASSERT_TRUE(Eventually([&] {
        return RequestsTo("/video/dates/").size() + RequestsTo("/blackbox/dates/").size() ==
               size_t(kQueries) + 1;
    }));
    for (int i = 0; i < kQueries / 2; ++i)
        EXPECT_EQ(RunCommand(HandleCommand("closehandle", handles[i])), RC_OK);
    EXPECT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);
    // Joined before anything is counted, as this thread would otherwise still be among the threads
    // of the process.
    blocked.join();
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
    // The query threads are gone with their handlers (the session's threads too).
    EXPECT_LT(ThreadsOfProcess(), threadsBefore);
    // Handles closed earlier and handles ended by "uninit" must both be unknown afterwards.
    for (uint32_t handle : handles)
        EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_BAD_HANDLE);
}

TEST_F(WebQueryTest, CloseHandleEndsAMergeAtOnce) {
    uint32_t handle = 0;
    const std::set<unsigned long> query = StartLargeMerge(handle);
    // An empty set would let the check that no thread is left pass without testing anything.
    ASSERT_FALSE(query.empty());
    const auto closed = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCommand(HandleCommand("closehandle", handle)), RC_OK);
    ASSERT_TRUE(Eventually([&] { return !AnyThreadLeft(query); }));
    // The close lands as the whole answer is parsed, which nothing interrupts: the bound leaves
    // room for that parse on a slow build (32-bit under Wine, 402 ms from the close to the end).
    EXPECT_LT(MsSince(closed), TimeBoundMs(250));
}

// Differs from the test above in that the threads must be gone when the call returns, so they are
// checked once, without waiting.
TEST_F(WebQueryTest, UninitDuringAMergeReturnsAtOnceWithTheQueryThreadGone) {
    // The handler still live, and closed just before, so retired.
    for (const bool bClosedFirst : {false, true}) {
        SCOPED_TRACE(bClosedFirst ? "closed first" : "live");
        // The first pass ended with "uninit", so the second needs the library started and logged
        // in again.
        if (bClosedFirst) {
            ASSERT_EQ(Run("{\"key\":\"init\"}"), RC_OK);
            ASSERT_EQ(LogIn(), RC_OK);
        }
        uint32_t handle = 0;
        const std::set<unsigned long> query = StartLargeMerge(handle);
        ASSERT_FALSE(query.empty());
        if (bClosedFirst) {
            ASSERT_EQ(RunCommand(HandleCommand("closehandle", handle)), RC_OK);
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);
        EXPECT_LT(MsSince(start), TimeBoundMs(200));
        EXPECT_FALSE(AnyThreadLeft(query));
        // StartLargeMerge waits for a log line that this pass has already produced. Left in the
        // capture, it would end the next wait at once, before the new merge had begun.
        m_capture.Clear();
    }
}

// The library's own options stay in the process: no request to the web services carries the
// application's callback or user data (addresses in it), nor "block" or "timeout", in its
// target or body.
TEST_F(WebQueryTest, NoRequestCarriesTheCommandsOptions) {
    const uintptr_t callback = reinterpret_cast<uintptr_t>(&SessionRecorder::Callback);
    const uintptr_t userData = reinterpret_cast<uintptr_t>(this);
    for (const char *command :
         {"GetClientStrategy", "getalmdealreason", "query_bbmonth", "query_recmonth",
          "query_bbexist", "query_recexist", "query_bbrecmonth", "query_bbrecexist",
          "query_bbdetail", "query_recfile", "query_bbcasedetail", "query_bbeventtime",
          "queryalm", "historyalmquery"}) {
        SCOPED_TRACE(command);
        Json::Value param = TerminalRange();
        param["callback"] = Json::UInt64(callback);
        param["userdata"] = Json::UInt64(userData);
        param["timeout"] = 5;
        const size_t before = m_web.Requests().size();
        Block(command, param);
        const std::vector<SSimWebRequest> requests = m_web.Requests();
        ASSERT_GT(requests.size(), before);
        // The combined commands can send more than one request, so each one since the count was
        // taken is checked.
        for (size_t i = before; i < requests.size(); ++i) {
            // Target and body are searched in the form they were sent. The addresses were given as
            // JSON numbers, so they would show up in decimal.
            const std::string sent = requests[i].strTarget + requests[i].strBody;
            for (uintptr_t address : {callback, userData})
                EXPECT_EQ(sent.find(std::to_string(address)), std::string::npos) << sent;
            // A request may have no JSON object as its body, and isMember may not be called on
            // other kinds of value, so the type is tested first.
            const Json::Value body = BodyOf(requests[i]);
            for (const char *option : {"block", "timeout", "callback", "userdata"})
                EXPECT_FALSE(body.isObject() && body.isMember(option)) << option << " " << sent;
        }
    }
}

// Runs each command twice, through the session and against a closed port, because failures log
// other lines than successes do, the address of the request among them.
TEST_F(WebQueryTest, NeitherPasswordNorKeyIsEverLogged) {
    WebClosedPort closed;
    const std::vector<std::string> commands = {
        "GetClientStrategy", "getalmdealreason", "getbalanceinfo", "getloginkey",
        "query_bbmonth", "query_recmonth", "query_bbexist", "query_recexist",
        "query_bbrecmonth", "query_bbrecexist", "query_bbdetail", "query_recfile",
        "query_bbcasedetail", "query_bbeventtime", "queryalm", "historyalmquery"};
    for (const std::string &command : commands) {
        Json::Value param = Terminals();
        // With "terid" beside "ter_array", one set of members serves the commands for a single
        // terminal and those for several.
        param["terid"] = kTerminal;
        Block(command, param);
        // Against a server that is not there, and with the credentials in the command.
        param["svrip"] = "127.0.0.1";
        param["svrport"] = closed.Port();
        param["key"] = m_strKey;
        param["username"] = kUser;
        param["password"] = kPassword;
        Block(command, param);
    }
    Json::Value keyServer(Json::objectValue);
    keyServer["svrip"] = "127.0.0.1";
    keyServer["svrport"] = m_web.Port();
    keyServer["username"] = kUser;
    keyServer["password"] = kPassword;
    // A login that succeeds with the password in the command itself. It has the service issue a
    // further key, which the last loop then looks for as well.
    ASSERT_EQ(Block("getloginkey", keyServer).nCode, RC_OK);
    ASSERT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);

    const std::string logged = EverythingLogged();
    // Shows that requests were really logged; on an empty log the searches below would pass
    // without proving anything.
    EXPECT_NE(logged.find("GetJsonRequest"), std::string::npos);
    EXPECT_EQ(logged.find(kPassword), std::string::npos);
    for (const std::string &key : m_pKeys->Keys()) EXPECT_EQ(logged.find(key), std::string::npos);
}
