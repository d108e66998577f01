// The dashboard's picture of the fleet, fed callback data as the library hands it over.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dash/DashState.h"
#include "dash/EventHub.h"

namespace {

// Feeds CDashState a callback kind with its JSON text and checks two results: the events that
// OnCallback returns for listeners, and the views read afterwards through Positions, Alarms,
// Connection and Tree. An empty event list means there is nothing to tell. The tree is set before
// device data arrives, because names and the order of devices come from it. CEventHub is tested
// apart from the state: events published to it are read back per stream as text, until a stream
// falls behind or the hub stops.
const char kTree[] =
    R"({"errorcode":0,"group":[{"gid":"north","name":"North depot"},{"gid":"east"}],)"
    R"("device":[{"devid":"BUS-1","name":"bus one","gid":"north"},{"devid":"BUS-2","gid":"east"}]})";

// The parser's verdict is dropped, so a typo in a test's text shows up as a null or partial value
// in a later check, not here.
Json::Value Parsed(const std::string &text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// std::to_string writes six decimals, so 59.01 becomes "59.010000". Steps of 0.01 survive that,
// but two places less than a millionth of a degree apart could come out as the same text.
std::string Position(const std::string &devid, double lat, double lng) {
    return R"([{"y":0,"devid":")" + devid + R"(","gps":{"lat":)" + std::to_string(lat) +
           R"(,"lng":)" + std::to_string(lng) + "}}]";
}

}  // namespace

TEST(DashState, DataThatIsNotWhatItsKindCarriesChangesNothing) {
    struct SCase {
        int32_t kind;
        const char *text;
    };
    const SCase cases[] = {
        {5, "not json"},
        {5, R"([{"devid":"BUS-1"}])"},                     // an alarm without an id
        {5, R"("A-1")"},
        {6, R"({"aidl":"A-1"})"},                          // not a list
        {6, R"({"aidl":["A-unknown"]})"},
        {7, R"([{"devid":"BUS-1","gps":{"lat":"north","lng":24}}])"},
        {7, R"([{"devid":"BUS-1","gps":{"lat":91,"lng":24}}])"},  // out of range
        {7, R"([{"gps":{"lat":59,"lng":24}}])"},                   // whose?
        {11, R"({"terid":"BUS-1"})"},
        {11, R"([1,2])"},
        {10, R"({"key":"getlastgps","response":{}})"},  // results are the session's to read
        {12, R"({"text":"operator notice"})"},
    };
    CDashState state;
    state.SetTree(Parsed(kTree));
    // Both views are joined into one text and taken once, before the loop. A row that did change
    // something would therefore fail its own check and those of the rows after it.
    const std::string before = DashJsonText(state.Positions()) + DashJsonText(state.Alarms());
    for (const SCase &c : cases) {
        // The events and the views are checked separately, since data could be stored without an
        // event, or announced without being stored.
        EXPECT_TRUE(state.OnCallback(c.kind, c.text).empty()) << c.kind << " " << c.text;
        EXPECT_EQ(DashJsonText(state.Positions()) + DashJsonText(state.Alarms()), before) << c.text;
    }
}

TEST(DashState, AlarmsNewestFirstOncePerIdAndDealtByTheNotice) {
    CDashState state;
    state.SetTree(Parsed(kTree));
    state.OnCallback(5, R"([{"alarmid":"A-1","devid":"BUS-1","alarmtype":2,"y":1,"time":"t1",)"
                        R"("alarminfo":{"text":"panic <b>button</b>"},"gps":{"lat":"59.5","lng":24.75}}])");
    const DashEvents second =
        state.OnCallback(5, R"([{"alarmid":"A-2","devid":"BUS-9","y":1,"alarminfo":"door"}])");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].strName, "alarm");
    EXPECT_EQ(second[0].jData["name"], "BUS-9");  // a device the tree does not list

    const DashEvents deal = state.OnCallback(
        6, R"({"user":"dispatch","aidl":["A-1",7,"A-unknown"],"dealtype":1,"markinfo":"called"})");
    ASSERT_EQ(deal.size(), 1u);
    EXPECT_EQ(DashJsonText(deal[0].jData["aidl"]), R"(["A-1"])");
    // The stored alarms asked for again after a reconnection: the same entries, still dealt.
    state.OnCallback(5, R"([{"alarmid":"A-1","devid":"BUS-1","y":1,"hisalm":true}])");

    const Json::Value alarms = state.Alarms()["alarms"];
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0]["alarmid"], "A-2");
    EXPECT_EQ(alarms[1]["alarmid"], "A-1");
    EXPECT_EQ(alarms[1]["name"], "bus one");
    EXPECT_TRUE(alarms[1]["dealt"].asBool());
    EXPECT_EQ(alarms[1]["dealnote"], "called");
    EXPECT_FALSE(alarms[1]["stored"].asBool());  // it was seen as it happened
    EXPECT_EQ(alarms[1]["text"], "");            // the second record carries no text
    EXPECT_EQ(alarms[0]["text"], "door");
}

TEST(DashState, ADealStartsOnlyForAnOpenAlarmNotBeingDealtWith) {
    CDashState state;
    state.OnCallback(5, R"([{"alarmid":"A-1","devid":"BUS-1"},{"alarmid":"A-2","devid":"BUS-2"}])");
    state.OnCallback(6, R"({"aidl":["A-1"],"dealtype":1})");
    Json::Value alarm;
    EXPECT_EQ(state.BeginDeal("A-3", alarm), CDashState::DEAL_UNKNOWN_ALARM);
    EXPECT_EQ(state.BeginDeal("A-1", alarm), CDashState::DEAL_ALREADY_DEALT);
    ASSERT_EQ(state.BeginDeal("A-2", alarm), CDashState::DEAL_STARTED);
    EXPECT_EQ(alarm["devid"], "BUS-2");
    EXPECT_EQ(state.BeginDeal("A-2", alarm), CDashState::DEAL_IN_PROGRESS);
    state.EndDeal("A-2");  // refused by the platform: it may be tried again
    EXPECT_EQ(state.BeginDeal("A-2", alarm), CDashState::DEAL_STARTED);
}

TEST(DashState, DealTypesAreThePlatformsReasonsOrThePlainOne) {
    CDashState state;
    EXPECT_TRUE(state.KnownDealType(CDashState::kPlainDealType));
    EXPECT_FALSE(state.KnownDealType(-7));
    const DashEvents events = state.SetDealReasons(
        Parsed(R"({"data":[{"id":2,"text":"driver called"},{"id":"x"},7,{"id":5}]})"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].strName, "dealreasons");
    EXPECT_EQ(DashJsonText(state.DealReasons()),
              R"({"reasons":[{"id":2,"text":"driver called"},{"id":5,"text":""}]})");
    const struct {
        int32_t nType;
        bool bKnown;
    } cases[] = {{2, true}, {5, true}, {1, false}, {-7, false}, {0, false}};
    for (const auto &c : cases) EXPECT_EQ(state.KnownDealType(c.nType), c.bKnown) << c.nType;
    EXPECT_TRUE(state.SetDealReasons(Parsed(R"({"data":"none"})")).empty());
}

TEST(DashState, TrailKeepsTheLastStepsAndOnlineFollowsTheNotices) {
    CDashState state;
    state.SetTree(Parsed(kTree));
    // The latitudes run from 59.00 to 59.11 in twelve steps. The checks below find 59.04 first and
    // 59.11 last, so eight points remain and the four oldest are gone.
    for (int step = 0; step < 12; ++step) state.OnCallback(7, Position("BUS-1", 59 + step * 0.01, 24));
    // A repeated place gives no event and adds no point to the trail; a further point would have
    // pushed out 59.04.
    EXPECT_TRUE(state.OnCallback(7, Position("BUS-1", 59.11, 24)).empty());  // the same place again
    state.AddPositions(Parsed(Position("BUS-2", 58, 23)));
    // Ids and statuses are matched by position: BUS-1 gets 1, BUS-2 gets 0 and BUS-3 has none.
    // BUS-3 is neither in the tree nor has it sent a position, yet this notice alone makes it the
    // third device.
    state.OnCallback(11, R"({"terid":["BUS-1","BUS-2","BUS-3"],"status":[1,0]})");

    const Json::Value devices = state.Positions()["devices"];
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]["devid"], "BUS-1");  // the tree's order first
    const Json::Value &trail = devices[0]["trail"];
    ASSERT_EQ(trail.size(), CDashState::kTrailLength);
    EXPECT_DOUBLE_EQ(trail[0u]["lat"].asDouble(), 59.04);
    EXPECT_DOUBLE_EQ(trail[Json::ArrayIndex(CDashState::kTrailLength - 1)]["lat"].asDouble(), 59.11);
    EXPECT_TRUE(devices[0]["online"].asBool());
    EXPECT_FALSE(devices[1]["online"].asBool());
    EXPECT_TRUE(devices[2]["online"].asBool());  // listed without a status: online
    EXPECT_EQ(state.Tree()["groups"][1]["name"], "east");  // a group without a name shows its id
}

TEST(DashState, ConnectionIsWhatTheSessionStateSaysNotTheNotices) {
    CDashState state;
    EXPECT_EQ(state.Connection()["state"], "connecting");
    EXPECT_FALSE(state.LoggedIn());
    EXPECT_TRUE(state.Positions()["stale"].asBool());
    // The notices change nothing: an accepted relogin posts none, so they cannot tell it.
    for (int32_t kind : {1, 2, 3, 4, 101})
        EXPECT_TRUE(state.OnCallback(kind, R"({"errorcode":2})").empty()) << kind;
    EXPECT_EQ(state.Connection()["state"], "connecting");

    const char kLoggedIn[] =
        R"({"statename":"connected","loggedin":true,"connectsmade":2,"connectslost":1,)"
        R"("loginsaccepted":1,"reloginsaccepted":1})";
    const DashEvents events = state.SetSessionState(Parsed(kLoggedIn));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].strName, "connection");
    EXPECT_EQ(events[0].jData["state"], "logged in");
    EXPECT_EQ(events[0].jData["reconnects"].asInt(), 1);
    EXPECT_EQ(events[0].jData["relogins"].asInt(), 1);
    EXPECT_TRUE(state.LoggedIn());
    EXPECT_FALSE(state.Positions()["stale"].asBool());
    EXPECT_TRUE(state.SetSessionState(Parsed(kLoggedIn)).empty());  // nothing new to tell

    state.SetSessionState(Parsed(R"({"statename":"connecting","connectsmade":2,"connectslost":2})"));
    EXPECT_EQ(state.Connection()["state"], "reconnecting");
    EXPECT_FALSE(state.LoggedIn());  // no deal is made now
    EXPECT_TRUE(state.Positions()["stale"].asBool());
}

TEST(DashState, StrategyGivesSoundPopupAndTheTypesItNames) {
    CDashState state;
    EXPECT_EQ(DashJsonText(state.Strategy()), R"({"popup":false,"sound":false,"typenames":{}})");
    const DashEvents events = state.SetStrategy(Parsed(
        R"({"errorcode":0,"data":{"popup":1,"sound":1,"alarmtypes":[2,{"type":3,"name":"door"},)"
        R"({"type":11},{"type":"12","name":"x"},{"type":14,"name":"panic <b>"}]}})"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].strName, "strategy");
    EXPECT_EQ(DashJsonText(state.Strategy()),
              R"({"popup":true,"sound":true,"typenames":{"14":"panic <b>","3":"door"}})");
    for (const char *text : {R"({"data":[1]})", R"({"errorcode":3})", R"("x")"})
        EXPECT_TRUE(state.SetStrategy(Parsed(text)).empty()) << text;
}

TEST(EventHub, StreamsGetEveryEventOrAreClosedWhenTheyFallBehind) {
    CEventHub hub;
    CEventHub::EOpen why = CEventHub::STOPPED;
    std::shared_ptr<CEventHub::SStream> reader = hub.Open("", why);
    std::shared_ptr<CEventHub::SStream> laggard = hub.Open("", why);
    ASSERT_TRUE(reader && laggard);
    std::string text;
    for (size_t i = 0; i <= CEventHub::kMaxBacklog; ++i) {
        Json::Value data;
        data["n"] = Json::UInt64(i);
        hub.Publish({{"tick", data}});
        if (i < 2) {
            ASSERT_EQ(hub.Next(*reader, text, std::chrono::milliseconds(0)), CEventHub::WAIT_EVENTS);
            EXPECT_EQ(text, "event: tick\ndata: {\"n\":" + std::to_string(i) + "}\n\n");
        }
    }
    EXPECT_EQ(hub.Next(*laggard, text, std::chrono::milliseconds(0)), CEventHub::WAIT_CLOSED);
    EXPECT_EQ(hub.Next(*reader, text, std::chrono::milliseconds(0)), CEventHub::WAIT_EVENTS);
    EXPECT_EQ(hub.Next(*reader, text, std::chrono::milliseconds(0)), CEventHub::WAIT_IDLE);

    // Stop wakes a stream that waits, however long it meant to.
    std::thread stopper([&hub] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hub.Stop();
    });
    EXPECT_EQ(hub.Next(*reader, text, std::chrono::hours(1)), CEventHub::WAIT_CLOSED);
    stopper.join();
    EXPECT_EQ(hub.Open("", why), nullptr);
    EXPECT_EQ(why, CEventHub::STOPPED);
}

TEST(EventHub, StreamsAreBoundedPerOriginAndInAll) {
    CEventHub hub;
    CEventHub::EOpen why = CEventHub::STOPPED;
    std::vector<std::shared_ptr<CEventHub::SStream>> open;
    for (size_t i = 0; i < CEventHub::kMaxStreamsPerOrigin; ++i) open.push_back(hub.Open("", why));
    EXPECT_EQ(hub.Open("", why), nullptr);
    EXPECT_EQ(why, CEventHub::ORIGIN_FULL);
    // Another origin still has room, up to the bound in all.
    while (open.size() < CEventHub::kMaxStreams) {
        open.push_back(hub.Open("http://127.0.0.1:" + std::to_string(open.size()), why));
        ASSERT_TRUE(open.back());
    }
    EXPECT_EQ(hub.Open("http://localhost:1", why), nullptr);
    EXPECT_EQ(why, CEventHub::FULL);
    hub.Close(open.front());  // a stream that ends makes room for its origin
    EXPECT_TRUE(hub.Open("", why));
    EXPECT_EQ(why, CEventHub::OPENED);
}
