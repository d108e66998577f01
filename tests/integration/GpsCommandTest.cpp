// The GPS and storage-calendar commands against the simulator.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/CommandSimFixture.h"

namespace {

// LogIn, Cmd and the simulated services come from CommandSimFixture; the empty class gives these
// tests their suite name.
class GpsCommand : public CommandSimFixture {};

// Only the latitude varies, so a test can tell by it which position arrived.
Json::Value Position(double lat) {
    Json::Value gps(Json::objectValue);
    gps["lat"] = lat;
    gps["lng"] = 8.5;
    return gps;
}

}  // namespace

TEST_F(GpsCommand, SubscriptionStreamsPositionsUntilItEnds) {
    LogIn();
    ASSERT_EQ(Cmd("dyngpssub", JsonOf(R"({"didl":["d1"],"sdktype":1})")), RC_OK);
    EXPECT_EQ(WaitForMessages("subgps")[0], GetTarvo().Registrations().GetGpsSub());
    EXPECT_TRUE(GetTarvo().Registrations().IsGpsSubActive());
    // Without "block" the command can return before the server holds the subscription, and
    // AddPosition returns false while there is none, as the last check shows. So this has to be
    // waited for.
    ASSERT_TRUE(Eventually([&] { return m_services.Gps().Subscription(kUser).isObject(); }));
    for (double lat : {47.1, 47.2, 47.3})
        ASSERT_TRUE(m_services.Gps().AddPosition("d1", Position(lat)));
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM_CLASS0, 3));
    const std::vector<Json::Value> pushed = DataOf(CB_ALARM_CLASS0);
    // Index [2][0] is the first record of the third push: 47.1, 47.2, then 47.3.
    EXPECT_EQ(pushed[2][0]["gps"]["lat"], 47.3);
    EXPECT_EQ(pushed[2][0]["devid"], "d1");

    EXPECT_EQ(Cmd("dyngpsunsub", JsonOf(R"({"block":1})")), RC_OK);
    EXPECT_FALSE(GetTarvo().Registrations().IsGpsSubActive());
    // The blocking command returned with the server's answer, so no polling is needed here.
    EXPECT_TRUE(m_services.Gps().Subscription(kUser).isNull());
    EXPECT_FALSE(m_services.Gps().AddPosition("d1", Position(1)));
}

TEST_F(GpsCommand, LastPositionsAndCalendarAreTheServersAnswers) {
    LogIn();
    m_services.Gps().AddPosition("d1", Position(47.1));
    m_services.Gps().AddPosition("d2", Position(47.2));
    char out[4096] = "";
    ASSERT_EQ(Cmd("getlastgps", JsonOf(R"({"block":1,"didl":["d2","d9"]})"), nullptr, out,
                  sizeof out),
              RC_OK);
    const Json::Value last = JsonOf(out);
    // Positions exist for d1 and d2, while d2 and d9 are asked for: only d2 is in both.
    ASSERT_EQ(last["d"].size(), 1u);
    EXPECT_EQ(last["d"][0]["devid"], "d2");

    m_services.Storage().SetCalendar("d1", JsonOf(R"(["2026-12-01","2026-12-03"])"));
    ASSERT_EQ(Cmd("getcalendar", JsonOf(R"({"block":1,"devid":"d1","filetype":1,
                  "querytime":"2026-12"})"), nullptr, out, sizeof out),
              RC_OK);
    EXPECT_EQ(JsonOf(out)["calendar"], JsonOf(R"(["2026-12-01","2026-12-03"])"));
    EXPECT_EQ(JsonOf(out)["querytime"], "2026-12");
}

TEST_F(GpsCommand, UnansweredBlockingSubscriptionTimesOutAndStaysMarked) {
    LogIn();
    m_services.Responder().SetPlan("alarmpub", "subgps", {SIM_ANSWER_NONE, 0, 0});
    // At scale 20 the 30 seconds pass in about 1.5.
    TimeScale faster(20);
    // The default wait of 30 seconds, scaled.
    EXPECT_EQ(Cmd("dyngpssub", JsonOf(R"({"block":1,"didl":["d1"]})")), RC_TIMEOUT);
    // The registration is kept although no answer confirmed it.
    EXPECT_TRUE(GetTarvo().Registrations().IsGpsSubActive());
    EXPECT_EQ(GetTarvo().Registrations().GetGpsSub()["parameter"]["didl"], JsonOf(R"(["d1"])"));
}
