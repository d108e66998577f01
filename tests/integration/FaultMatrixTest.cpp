// The session against a misbehaving platform, one fault a row: the connection dropped at every
// phase, a peer that stops reading or writing, frames cut at every byte, frames that are no
// frames, refused and unanswered logins, late, doubled and unknown answers, and balance and
// query servers that stall, cut, lie or break their chunks. After each fault the session must
// come back by itself, every alarm the gateway pushes after that must reach the callback once
// and in order, and every request and web query made along the way must end in exactly one
// outcome.
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"
#include "gateway/SimAlarmService.h"
#include "web/RawHttpServer.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimWebServer.h"

namespace {

// Fast enough that a silence of six keep-alive intervals (30 s) passes in under a second.
const uint32_t kClockFactor = 40;
const size_t kAlarmsPerCheck = 5;

// One request and the outcomes it got: a delivery to its own callback, or a refusal.
struct SRequest {
    int32_t nReturned = -1;
    std::atomic<int> nOutcomes{0};

    static void TARVO_CALL Callback(uintptr_t userData, int32_t kind, const void *, int32_t) {
        if (kind == CB_RESULT) ++reinterpret_cast<SRequest *>(userData)->nOutcomes;
    }
};

std::string AlarmText(const std::string &id) {
    Json::Value record(Json::objectValue);
    record["alarmid"] = id;
    record["devid"] = "BUS-101";
    record["alarmtype"] = 1;
    record["y"] = 1;
    return WriteCompactJson(SimAlarmPush(record));
}

std::string HttpAnswer(const std::string &head, const std::string &body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + head + "\r\n" + body;
}

// The body in `count` chunks of about the same size, then the zero chunk.
std::string Chunked(const std::string &body, size_t count) {
    std::string chunked;
    const size_t step = (body.size() + count - 1) / count;
    for (size_t at = 0; at < body.size(); at += step) {
        const std::string chunk = body.substr(at, step);
        char size[16];
        snprintf(size, sizeof size, "%zx", chunk.size());
        chunked += std::string(size) + "\r\n" + chunk + "\r\n";
    }
    return chunked + "0\r\n\r\n";
}

class FaultMatrix;

struct SFault;
void PrintTo(const SFault &fault, std::ostream *os);

struct SFault {
    const char *pszName;
    std::function<void(FaultMatrix &)> inject;  // makes the fault and, where it lasts, ends it
};

class FaultMatrix : public CommandSimFixture, public ::testing::WithParamInterface<SFault> {
public:
    using CommandSimFixture::FramesOf;
    using CommandSimFixture::m_gateway;
    using CommandSimFixture::m_login;
    using CommandSimFixture::m_recorder;

    // A web server that answers as each row's script says: the balance server of the
    // discovery rows, the query server of the query rows.
    CRawHttpServer m_rawWeb;

    void SetUp() override {
        CommandSimFixture::SetUp();
        ASSERT_TRUE(m_web.Start());
        ASSERT_TRUE(m_rawWeb.Start());
        m_pKeys.reset(new CSimKeyService(m_web));
        m_pKeys->AddUser(kUser, kPassword);
        LogIn();
        // Something for a replay to send again.
        ASSERT_EQ(Cmd("startrecvalm", JsonOf(R"({"type":1})")), RC_OK);
        ASSERT_EQ(Cmd("dyngpssub", JsonOf(R"({"didl":["BUS-101"]})")), RC_OK);
        WaitForMessages("subgps");
        plat::SetTimeScale(kClockFactor);
    }
    void TearDown() override {
        m_rawWeb.Stop();
        CommandSimFixture::TearDown();
        m_web.Stop();
    }

    // ---- what rows use --------------------------------------------------------------
    // A last-position request answered by callback; its outcomes are counted.
    void Request() { CountedRequest("getlastgps", JsonOf(R"({"didl":["BUS-101"]})")); }
    // A month's recordings from the raw web server, answered by callback and counted.
    void Query() { CountedRequest("query_recmonth", QueryParam()); }
    Json::Value QueryParam() {
        Json::Value param = JsonOf(R"({"svrip":"127.0.0.1","key":"k","terid":"BUS-101",
            "starttime":"2024-05-01 00:00:00","endtime":"2024-05-31 23:59:59"})");
        param["svrport"] = m_rawWeb.Port();
        return param;
    }
    void Requests(int count) {
        for (int i = 0; i < count; ++i) Request();
    }
    void Plan(ESimAnswerMode mode, int delayMs = 0) {
        m_services.Responder().SetPlan("ap", "qlgps", {mode, delayMs, 0});
    }
    void Push(const std::string &id) {
        ASSERT_TRUE(m_gateway.Push(JsonOf(AlarmText(id)), 0, MakeServerId(SVRTYPE_AS, 0)));
    }
    // Waits for the session to notice that its connection broke (`breaks` notices so far).
    void AwaitBreak(size_t breaks) { ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED, breaks + 1)); }
    size_t Breaks() { return m_recorder.Count(CB_DISCONNECTED); }
    void DropAndAwaitBreak() {
        const size_t breaks = Breaks();
        m_gateway.CloseConnections();
        AwaitBreak(breaks);
    }
    // Waits until the gateway has received more frames of the operation than `before`.
    void AwaitFrames(const std::string &operation, size_t before) {
        ASSERT_TRUE(Eventually([&] { return FramesOf(operation).size() > before; }));
    }
    // Pushes alarms whose ids start with `prefix` and expects each at the callback once, in
    // order.
    void ExpectAlarmsArrive(const std::string &prefix) {
        std::vector<std::string> sent;
        for (size_t i = 1; i <= kAlarmsPerCheck; ++i) {
            sent.push_back(prefix + std::to_string(i));
            Push(sent.back());
        }
        ASSERT_TRUE(Eventually([&] { return AlarmIds(prefix).size() >= sent.size(); }));
        Flush();
        EXPECT_EQ(AlarmIds(prefix), sent);
    }

    // The session's discovery goes through the raw balance server from now on.
    void DiscoverThroughRawBalance(const std::vector<SRawStep> &script) {
        m_rawWeb.SetScript(script);
        Json::Value extra(Json::objectValue);
        extra["conntype"] = 1;
        extra["svrport"] = m_rawWeb.Port();
        ASSERT_EQ(Run(LoginCommand(extra)), RC_OK);
    }
    // A sound balance answer: the key service on the simulator's web side, the gateway.
    std::string BalanceTable() {
        return WriteCompactJson(SimServiceTable("127.0.0.1", m_web.Port(), m_gateway.Port()));
    }
    // Lets the raw balance server fail each query of the session twice a way, then answer
    // soundly.
    void BalanceFault(const std::vector<SRawStep> &fault, const std::string &soundAnswer) {
        BalanceFault(fault, fault, soundAnswer);
    }
    void BalanceFault(const std::vector<SRawStep> &first, const std::vector<SRawStep> &second,
                      const std::string &soundAnswer) {
        const size_t queries = m_rawWeb.Requests().size();
        DiscoverThroughRawBalance(first);
        ASSERT_TRUE(m_rawWeb.WaitForRequests(queries + 2, 30000));
        Request();  // while there is no gateway connection: refused
        m_rawWeb.SetScript(second);
        ASSERT_TRUE(m_rawWeb.WaitForRequests(queries + 4, 30000));
        m_rawWeb.SetScript(RawAnswer(soundAnswer));
    }
    // Two queries meet the fault; once the server answers soundly again, so does the next.
    void QueryFault(const std::vector<SRawStep> &fault) {
        m_rawWeb.SetScript(fault);
        const size_t queries = m_rawWeb.Requests().size();
        Query();
        Query();
        // Taken: each now owes exactly one outcome.
        ASSERT_EQ(m_requests[m_requests.size() - 2].nReturned, RC_OK);
        ASSERT_EQ(m_requests.back().nReturned, RC_OK);
        ASSERT_TRUE(m_rawWeb.WaitForRequests(queries + 2, 30000));
        const std::string sound = R"({"errorcode":0,"data":[]})";
        m_rawWeb.SetScript(RawAnswer(
            HttpAnswer("Content-Length: " + std::to_string(sound.size()) + "\r\n", sound)));
        Json::Value param = QueryParam();
        param["block"] = 1;
        EXPECT_EQ(Cmd("query_recmonth", param), RC_OK);
    }
    std::string PlainBalanceAnswer() {
        const std::string table = BalanceTable();
        return HttpAnswer("Content-Length: " + std::to_string(table.size()) + "\r\n", table);
    }

    // ---- the checks after every row --------------------------------------------------
    void ExpectRecovered() {
        // Logged in on the one connection left: a blocking request finds its answer there.
        ASSERT_TRUE(Eventually([&] {
            return GetTarvo().IsLoggedIn() && m_gateway.OpenConnections() == 1 &&
                   Cmd("getlastgps", JsonOf(R"({"didl":["BUS-101"],"block":1,"timeout":40})")) ==
                       RC_OK;
        }));
        ExpectAlarmsArrive("after-");
        ExpectEveryRequestEndedOnce();
    }

private:
    void CountedRequest(const char *pszKey, Json::Value param) {
        m_requests.emplace_back();
        SRequest &request = m_requests.back();
        param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SRequest::Callback));
        param["userdata"] = Json::UInt64(reinterpret_cast<uintptr_t>(&request));
        request.nReturned = Cmd(pszKey, param);
    }

    void ExpectEveryRequestEndedOnce() {
        ASSERT_TRUE(Eventually([&] {
            for (const SRequest &request : m_requests)
                if (request.nReturned == RC_OK && request.nOutcomes == 0) return false;
            return true;
        }));
        // Past every request's time-out (8 passes) on the test clock: a second outcome, a
        // late time-out or a doubled answer, would have come by then.
        const uint32_t start = GetTick();
        ASSERT_TRUE(Eventually([&] { return GetTick() - start > 12000; }));
        Flush();
        for (size_t i = 0; i < m_requests.size(); ++i) {
            SCOPED_TRACE("request " + std::to_string(i));
            const SRequest &request = m_requests[i];
            EXPECT_EQ(request.nOutcomes, request.nReturned == RC_OK ? 1 : 0)
                << "returned " << request.nReturned;
        }
    }

    // Everything queued for the callbacks so far has been called.
    void Flush() {
        static const int32_t kMarker = 9999;
        const size_t markers = m_recorder.Count(kMarker);
        GetTarvo().PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), kMarker,
                                nullptr, 0);
        ASSERT_TRUE(m_recorder.WaitFor(kMarker, markers + 1));
    }

    std::vector<std::string> AlarmIds(const std::string &prefix) {
        std::vector<std::string> ids;
        for (const Json::Value &records : DataOf(CB_ALARM))
            for (const Json::Value &record : records) {
                const std::string id = record["alarmid"].asString();
                if (id.compare(0, prefix.size(), prefix) == 0) ids.push_back(id);
            }
        return ids;
    }

    std::deque<SRequest> m_requests;  // stable addresses: each is a callback's user data
    CSimWebServer m_web;
    std::unique_ptr<CSimKeyService> m_pKeys;
};

void PrintTo(const SFault &fault, std::ostream *os) { *os << fault.pszName; }

const SFault kFaults[] = {
    // ---- the connection dropped at every phase ----------------------------------------
    {"DroppedBeforeTheLoginAnswer",
     [](FaultMatrix &t) {
         t.m_login.SetAnswering(false);
         const size_t relogins = t.m_login.Relogins();
         t.DropAndAwaitBreak();
         ASSERT_TRUE(Eventually([&] { return t.m_login.Relogins() > relogins; }));
         t.Request();
         t.DropAndAwaitBreak();
         t.m_login.SetAnswering(true);
     }},
    {"DroppedDuringTheReplay",
     [](FaultMatrix &t) {
         t.m_login.SetReloginCode(600);  // every new connection logs in fully and replays
         const size_t replays = t.FramesOf("regalarm").size();
         t.DropAndAwaitBreak();
         t.AwaitFrames("regalarm", replays);
         t.DropAndAwaitBreak();
         // The next replay arrives whole.
         const size_t subscriptions = t.FramesOf("subgps").size();
         t.AwaitFrames("subgps", subscriptions);
     }},
    {"DroppedMidFrame",
     [](FaultMatrix &t) {
         const std::string frame = SimEncodeFrame(0, MakeServerId(SVRTYPE_AS, 0), AlarmText("cut"));
         const size_t breaks = t.Breaks();
         ASSERT_TRUE(t.m_gateway.SendRaw(frame.substr(0, frame.size() / 2)));
         t.m_gateway.CloseConnections();
         t.AwaitBreak(breaks);
     }},
    {"DroppedBetweenRequestAndAnswer",
     [](FaultMatrix &t) {
         t.Plan(SIM_ANSWER_NONE);
         t.Requests(3);
         ASSERT_TRUE(Eventually([&] { return t.FramesOf("qlgps").size() >= 3; }));
         t.DropAndAwaitBreak();
         t.Plan(SIM_ANSWER_NOW);
     }},
    // ---- a peer that stalls -------------------------------------------------------------
    {"PeerStopsReading",
     [](FaultMatrix &t) {
         const size_t breaks = t.Breaks();
         t.m_gateway.SetReading(false);
         t.Requests(3);
         t.AwaitBreak(breaks);  // nothing answered any more: the silence check closes
         t.m_gateway.SetReading(true);
     }},
    {"PeerStopsWriting",
     [](FaultMatrix &t) {
         const size_t breaks = t.Breaks();
         t.m_login.SetAnswering(false);
         t.Plan(SIM_ANSWER_NONE);
         t.Requests(3);
         t.AwaitBreak(breaks);
         t.m_login.SetAnswering(true);
         t.Plan(SIM_ANSWER_NOW);
     }},
    // ---- frames that are cut or are no frames -----------------------------------------
    {"FramesSplitAtEveryByte",
     [](FaultMatrix &t) {
         std::vector<size_t> everyByte;
         for (size_t offset = 1; offset < 400; ++offset) everyByte.push_back(offset);
         t.m_gateway.SetWriteSplits(everyByte, std::chrono::milliseconds(1));
         t.Requests(2);
         t.ExpectAlarmsArrive("split-");
         t.m_gateway.SetWriteSplits({});
         EXPECT_EQ(t.Breaks(), 0u);
     }},
    {"Garbage",
     [](FaultMatrix &t) {
         const size_t breaks = t.Breaks();
         ASSERT_TRUE(t.m_gateway.SendRaw(SimGarbage(200)));
         t.AwaitBreak(breaks);
     }},
    {"BadCheck",
     [](FaultMatrix &t) {
         const size_t breaks = t.Breaks();
         ASSERT_TRUE(t.m_gateway.SendRaw(SimBadCheckFrame(AlarmText("bad"))));
         t.AwaitBreak(breaks);
     }},
    {"OversizedFrame",
     [](FaultMatrix &t) {
         const size_t breaks = t.Breaks();
         ASSERT_TRUE(t.m_gateway.SendRaw(SimOversizedHeader(PACKET_MAX_LEN + 1)));
         t.AwaitBreak(breaks);
     }},
    {"HeaderOnlyFrame",
     [](FaultMatrix &t) {
         const size_t breaks = t.Breaks();
         ASSERT_TRUE(t.m_gateway.SendRaw(SimHeaderOnlyFrame()));
         t.AwaitBreak(breaks);
     }},
    // ---- logins refused or never answered -----------------------------------------------
    {"ReloginRefused",
     [](FaultMatrix &t) {
         t.m_login.SetReloginCode(5);  // the next connection logs in fully
         const size_t relogins = t.m_login.Relogins();
         t.DropAndAwaitBreak();
         ASSERT_TRUE(Eventually([&] { return t.m_login.Relogins() > relogins; }));
         t.Request();
         t.m_login.SetReloginCode(0);
     }},
    {"ReloginAnswered600",
     [](FaultMatrix &t) {
         t.m_login.SetReloginCode(600);
         const size_t logins = t.m_recorder.Count(CB_LOGIN_OK);
         t.DropAndAwaitBreak();
         ASSERT_TRUE(t.m_recorder.WaitFor(CB_LOGIN_OK, logins + 1));
     }},
    {"LoginNeverAnswered",
     [](FaultMatrix &t) {
         t.m_login.SetAnswering(false);
         const size_t breaks = t.Breaks();
         t.DropAndAwaitBreak();
         t.Request();
         t.AwaitBreak(breaks + 1);  // silent: closed again
         t.m_login.SetAnswering(true);
     }},
    // ---- answers late, twice or for nobody ------------------------------------------------
    {"LateAnswers",
     [](FaultMatrix &t) {
         t.Plan(SIM_ANSWER_LATE, 20);
         t.Requests(3);
     }},
    {"AnswersLaterThanTheTimeOut",
     [](FaultMatrix &t) {
         t.Plan(SIM_ANSWER_LATE, 1500);  // 8 passes are 200 ms on the test clock
         t.Requests(3);
         t.Plan(SIM_ANSWER_NOW);
     }},
    {"DuplicateAnswers",
     [](FaultMatrix &t) {
         t.Plan(SIM_ANSWER_TWICE);
         t.Requests(3);
     }},
    {"UnknownAnswers",
     [](FaultMatrix &t) {
         t.Requests(2);
         const Json::Value answer =
             JsonOf(R"({"module":"ap","operation":"qlgps","response":{"errorcode":0}})");
         ASSERT_TRUE(t.m_gateway.Push(answer, 0x7FFFFF01u, MakeServerId(SVRTYPE_AS, 0)));
         ASSERT_TRUE(t.m_gateway.Push(JsonOf(R"({"module":"nobody","operation":"never"})"),
                                      0x7FFFFF02u));
         t.Requests(2);
     }},
    // ---- balance servers that misbehave ----------------------------------------------------
    {"BalanceServerStalls",
     [](FaultMatrix &t) {
         t.BalanceFault({SRawStep::ReadRequest(), SRawStep::Stall(60000)},
                        t.PlainBalanceAnswer());
     }},
    {"BalanceServerCutsTheBody",
     [](FaultMatrix &t) {
         const std::string table = t.BalanceTable();
         t.BalanceFault(RawAnswer(HttpAnswer("Content-Length: " + std::to_string(table.size()) +
                                                 "\r\n",
                                             table.substr(0, table.size() / 2))),
                        t.PlainBalanceAnswer());
     }},
    {"BalanceServerLiesInContentLength",
     [](FaultMatrix &t) {
         // More announced than sent, then less: the body is what came before the close.
         const std::string table = t.BalanceTable();
         const size_t logins = t.m_recorder.Count(CB_LOGIN_OK);
         t.DiscoverThroughRawBalance(RawAnswer(HttpAnswer("Content-Length: 100000\r\n", table)));
         ASSERT_TRUE(t.m_recorder.WaitFor(CB_LOGIN_OK, logins + 1));
         t.m_rawWeb.SetScript(RawAnswer(HttpAnswer("Content-Length: 3\r\n", table)));
         const size_t queries = t.m_rawWeb.Requests().size();
         t.DropAndAwaitBreak();  // the next connection asks the balance server again
         ASSERT_TRUE(t.m_rawWeb.WaitForRequests(queries + 1, 30000));
     }},
    {"BalanceServerBreaksItsChunks",
     [](FaultMatrix &t) {
         const std::string table = t.BalanceTable();
         // A size line that is no number; then one that says less than the chunk holds.
         t.BalanceFault(RawAnswer(HttpAnswer("Transfer-Encoding: chunked\r\n",
                                             "zz\r\n" + table + "\r\n0\r\n\r\n")),
                        RawAnswer(HttpAnswer("Transfer-Encoding: chunked\r\n",
                                             "3\r\n" + table + "\r\n0\r\n\r\n")),
                        // Sound chunks, the header name in small letters.
                        HttpAnswer("transfer-encoding: chunked\r\n", Chunked(table, 3)));
     }},
    // ---- query servers that misbehave ------------------------------------------------------
    {"QueryServerStalls",
     [](FaultMatrix &t) { t.QueryFault({SRawStep::ReadRequest(), SRawStep::Stall(60000)}); }},
    {"QueryServerCutsTheBody",
     [](FaultMatrix &t) {
         t.QueryFault(RawAnswer(HttpAnswer("Content-Length: 40\r\n", R"({"errorcode":0,"da)")));
     }},
    {"QueryServerLiesInContentLength",
     [](FaultMatrix &t) {
         t.QueryFault(RawAnswer(HttpAnswer("Content-Length: 3\r\n", R"({"errorcode":0})")));
     }},
    {"QueryServerBreaksItsChunks",
     [](FaultMatrix &t) {
         t.QueryFault(RawAnswer(HttpAnswer("Transfer-Encoding: chunked\r\n",
                                           "zz\r\n{\"errorcode\":0}\r\n0\r\n\r\n")));
     }},
};

}  // namespace

TEST_P(FaultMatrix, SessionRecoversAndLosesNothing) {
    GetParam().inject(*this);
    if (HasFatalFailure()) return;
    ExpectRecovered();
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<SFault> &info) {
                             return std::string(info.param.pszName);
                         });
