// The simulator's fleet: read from its JSON, given to the services, played by its control
// lines, and seen by the library through a session that finds the gateway by the balance
// server.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"
#include "fleet/SimFleet.h"
#include "fleet/SimFleetControl.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimWebServer.h"

namespace {

// The devices differ on purpose: d1 has a track of two points, d2 is offline and has no track, and
// d3 has a track of one point and belongs to no group. The stored alarm s2 has no time. The
// expected counts and positions below follow from this.
const char kFleet[] = R"({
  "users": ["ops"],
  "groups": [{"gid": "g1", "name": "Depot", "devices": ["d1", "d2"]}],
  "devices": [
    {"devid": "d1", "name": "bus", "track": [{"lat": 1}, {"lat": 2}]},
    {"devid": "d2", "online": 0},
    {"devid": "d3", "track": [{"lat": 7}]}],
  "storedalarms": [{"alarmid": "s1", "devid": "d1", "y": 1, "time": "2026-12-01 07:00:00"},
                   {"alarmid": "s2", "devid": "d2", "y": 1}],
  "alarms": [{"alarmid": "a1", "devid": "d2", "y": 1}],
  "onlinechanges": [{"devid": "d2", "status": 1}]
})";

SSimFleet FleetOf(const std::string &text) {
    SSimFleet fleet;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
    // failure the caller gets whatever was read.
    EXPECT_TRUE(ReadSimFleet(JsonOf(text), fleet, error)) << error;
    return fleet;
}

// Joins the web server, its balance and key services and the fleet to the gateway simulator of the
// base fixture. The control lines act on the fleet, which passes its data to the login, key and
// command services, and the tests then look at what the library receives.
class SimFleetTest : public CommandSimFixture {
protected:
    void SetUp() override {
        // The base comes first because the balance service is given the gateway's port. The web
        // server follows, and the fleet comes after the key service it refers to.
        CommandSimFixture::SetUp();
        ASSERT_TRUE(m_web.Start());
        m_pBalance.reset(new CSimBalanceService(m_web, m_gateway.Port()));
        m_pKeys.reset(new CSimKeyService(m_web));
        m_pFleet.reset(new CSimFleet(m_login, *m_pKeys, m_services));
        // Registered before a fleet is loaded, so the lines exist in any case and have to answer
        // for a missing fleet themselves.
        AddFleetControlLines(m_control, *m_pFleet);
    }
    void TearDown() override {
        // The base goes down first, while the web server that logins pass through is still
        // running.
        CommandSimFixture::TearDown();
        m_web.Stop();
    }

    std::string Line(const std::string &line) {
        std::ostringstream out;
        // Run also returns true for a line that it answers with "error [...]", so a test has to
        // compare the text to tell success from failure.
        EXPECT_TRUE(m_control.Run(line, out)) << line;
        return out.str();
    }

    // A blocking login of the user through the balance server (conntype 1).
    int32_t LogInAs(const std::string &user, const std::string &password) {
        // The port is the web server's, not the gateway's: the library asks there first and learns
        // the gateway's port from the balance service.
        Json::Value command = SimLoginCommand(
            m_web.Port(), user, password,
            reinterpret_cast<uintptr_t>(&SessionRecorder::Callback), m_recorder.UserData());
        command["param"]["conntype"] = 1;
        command["param"]["block"] = 1;
        return Run(WriteCompactJson(command));
    }

    // Members are destroyed in reverse order, so the control lines and the fleet go before the
    // services they refer to, and the web server goes last.
    CSimWebServer m_web;
    std::unique_ptr<CSimBalanceService> m_pBalance;
    std::unique_ptr<CSimKeyService> m_pKeys;
    std::unique_ptr<CSimFleet> m_pFleet;
    CSimControl m_control;
};

}  // namespace

// Each faulty text breaks one rule, and the message must name the exact place, with the index in
// the array, such as devices[0].track[0]. References are checked too: a group, alarm, online
// change or web record may name only a device that the fleet lists.
TEST(SimFleetReadTest, FaultsAreNamedAndAGoodFleetIsReadWhole) {
    const struct {
        const char *pszFleet;
        const char *pszError;
    } cases[] = {
        {"[]", "the fleet is not an object"},
        {R"({"users": {}})", "users is not an array"},
        {R"({"users": ["a b"]})", "users[0] holds a space"},
        {R"({"users": [""]})", "users[0] is not a text"},
        {R"({"devices": [{"devid": "d1"}, {"devid": "d1"}]})", "the device d1 is named twice"},
        {R"({"devices": [{"devid": "d1", "online": "yes"}]})",
         "devices[0].online is not an integer"},
        {R"({"devices": [{"devid": "d1", "track": [1]}]})", "devices[0].track[0] is not an object"},
        {R"({"groups": [{"gid": "g", "devices": ["d9"]}]})",
         "groups[0] names the unknown device d9"},
        {R"({"alarms": [{"alarmid": "a", "devid": "d9"}]})", "alarms[0] names the unknown device d9"},
        {R"({"devices": [{"devid": "d1"}], "storedalarms": [{"devid": "d1"}]})",
         "storedalarms[0].alarmid is not a text"},
        {R"({"onlinechanges": [{"devid": "d9"}]})", "onlinechanges[0] names the unknown device d9"},
        {R"({"web": []})", "web is not an object"},
        {R"({"web": {"records": {"d9": {}}}})", "web.records names the unknown device d9"},
        {R"({"devices": [{"devid": "d1"}], "web": {"records": {"d1": []}}})",
         "web.records.d1 is not an object"},
        {R"({"web": {"dealreasons": {}}})", "web.dealreasons is not an array"},
        {R"({"web": {"strategy": 1}})", "web.strategy is not an object"},
    };
    for (const auto &fault : cases) {
        // Both are made anew for each case, so an error from one cannot satisfy the next.
        SSimFleet fleet;
        std::string error;
        EXPECT_FALSE(ReadSimFleet(JsonOf(fault.pszFleet), fleet, error)) << fault.pszFleet;
        EXPECT_EQ(error, fault.pszError) << fault.pszFleet;
    }

    const SSimFleet fleet = FleetOf(kFleet);
    ASSERT_EQ(fleet.vecGroups.size(), 1u);
    EXPECT_EQ(fleet.vecGroups[0].vecDevices, (std::vector<std::string>{"d1", "d2"}));
    ASSERT_EQ(fleet.vecDevices.size(), 3u);
    EXPECT_EQ(fleet.vecDevices[0].nOnline, 1);  // online unless it says otherwise
    EXPECT_EQ(fleet.vecDevices[1].nOnline, 0);
    EXPECT_EQ(fleet.vecDevices[0].vecTrack.size(), 2u);
    EXPECT_EQ(fleet.vecStoredAlarms.size(), 2u);
    EXPECT_EQ(fleet.vecOnlineChanges[0].nStatus, 1);
}

TEST_F(SimFleetTest, WithoutAFleetEveryFleetLineSaysSo) {
    // SetUp creates the fleet object but does not load it, which is the state this line meets.
    EXPECT_EQ(Line("fleet alarm"),
              "error [fleet alarm]: no fleet was loaded (tarvo-sim --fleet FILE)\n");
}

TEST_F(SimFleetTest, OneAccountLineLetsTheUserLogInAtTheKeyServiceAndTheGateway) {
    m_pFleet->Load(FleetOf(kFleet));
    // The line is echoed in the answer with the password replaced by ***, even when the command
    // fails.
    EXPECT_EQ(Line("fleet account bob pw"),
              "error [fleet account bob ***]: bob is not a user of the fleet\n");
    EXPECT_EQ(Line("fleet account ops"), "error [fleet account ops]: PASSWORD is required\n");
    EXPECT_EQ(LogInAs("ops", "pw-of-ops"), RC_LOGIN_REJECTED);  // no password yet
    // Ends the refused attempt, so the next login starts from a logged-out session.
    Run("{\"key\":\"logoutserver\"}");

    EXPECT_EQ(Line("fleet account ops pw-of-ops"), "ok [fleet account ops ***]\n");
    EXPECT_EQ(LogInAs("ops", "pw-of-ops"), RC_OK);
    EXPECT_EQ(m_pKeys->Keys().size(), 1u);
    // The refused attempt did not add to the count; the accepted login is the one full login.
    EXPECT_EQ(m_login.FullLogins(), 1u);
}

TEST_F(SimFleetTest, StoredAlarmsTracksAlarmsAndOnlineChangesReachTheLibrary) {
    m_pFleet->Load(FleetOf(kFleet));
    Line("fleet account ops pw");
    ASSERT_EQ(LogInAs("ops", "pw"), RC_OK);

    ASSERT_EQ(Cmd("startrecvalmandquery", JsonOf(R"({"block":1})")), RC_OK);
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM));
    // The two stored alarms arrive together as one notice whose data is an array.
    const Json::Value stored = DataOf(CB_ALARM)[0];
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["time"], "2026-12-01 07:00:00");  // a given time is kept
    // A stamp such as "2026-12-01 07:00:00" has 19 characters. The length is checked because the
    // time itself depends on when the test runs.
    EXPECT_EQ(stored[1]["time"].asString().size(), 19u);  // a missing one is stamped

    EXPECT_EQ(Line("fleet alarm"), "ok [fleet alarm]: alarm a1 of d2 pushed\n");
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM, 2));
    EXPECT_EQ(DataOf(CB_ALARM)[1][0]["alarmid"], "a1");
    // The fleet has one alarm to push, and unlike the tracks the list does not start again at its
    // end.
    EXPECT_EQ(Line("fleet alarm"), "error [fleet alarm]: no alarm is left to push\n");

    // Each step moves every tracked device on, round its track.
    ASSERT_EQ(Cmd("dyngpssub", JsonOf(R"({"block":1,"gidl":["g1"]})")), RC_OK);
    // The two are d1 and d3, as d2 has no track. Two steps of two devices give the four notices
    // awaited below.
    EXPECT_EQ(Line("fleet gps"), "ok [fleet gps]: 2 devices moved\n");
    EXPECT_EQ(Line("fleet gps"), "ok [fleet gps]: 2 devices moved\n");
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM_CLASS0, 4));
    const std::vector<Json::Value> positions = DataOf(CB_ALARM_CLASS0);
    EXPECT_EQ(positions[0][0]["devid"], "d1");
    // The devices start at their first point, so the first step takes d1 from 1 to 2 and the
    // second wraps round to 1. The single point of d3 leads back to itself, so it stays at 7.
    EXPECT_EQ(positions[0][0]["gps"]["lat"], 2);
    EXPECT_EQ(positions[1][0]["devid"], "d3");
    EXPECT_EQ(positions[1][0]["gps"]["lat"], 7);
    EXPECT_EQ(positions[2][0]["gps"]["lat"], 1);

    ASSERT_EQ(Cmd("recvdevonline", Json::Value(Json::objectValue)), RC_OK);
    ASSERT_TRUE(m_recorder.WaitFor(CB_DEV_ONLINE));
    // The registration's own answer lists the whole fleet in its order: d1 and d3 are online by
    // default, and d2 was read as offline.
    EXPECT_EQ(DataOf(CB_DEV_ONLINE)[0]["status"], JsonOf("[1, 0, 1]"));
    EXPECT_EQ(Line("fleet online"), "ok [fleet online]: d2 is online now\n");
    ASSERT_TRUE(m_recorder.WaitFor(CB_DEV_ONLINE, 2));
    // A later change names just the device that changed, not the whole fleet again.
    EXPECT_EQ(DataOf(CB_DEV_ONLINE)[1]["terid"], JsonOf(R"(["d2"])"));
    EXPECT_EQ(Line("fleet online"), "error [fleet online]: no online change is left\n");

    // The alarm and the online change have been played, so both counts are down to 0, while the
    // stored alarms still number 2 after being queried. d2 has no name, so no brackets follow its
    // id.
    EXPECT_EQ(Line("fleet"),
              "ok [fleet]\n"
              "fleet users: ops\n"
              "fleet group g1 \"Depot\": d1 (bus), d2\n"
              "fleet: 3 devices, 2 stored alarms; left to play: 0 alarms, 0 online changes\n");
    // An unknown word after "fleet" is refused and not taken for the plain summary.
    EXPECT_EQ(Line("fleet land"),
              "error [fleet land]: too many arguments, or a word it does not know\n");
}
