// The library against the simulator listening on ::1: a whole gateway session, discovery and
// the web queries; and a name of both families whose first address fails.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/IPv6Loopback.h"
#include "common/SessionSimFixture.h"
#include "common/WebQuerySimFixture.h"
#include "gateway/SimSilentListener.h"

namespace {

// A simulator fixture with the simulator on ::1.
template <class Fixture>
class OnIPv6Loopback : public Fixture {
protected:
    void SetUp() override {
        if (!HasIPv6Loopback()) GTEST_SKIP() << kNoIPv6Loopback;
        this->m_eLoopback = sim::ELoopback::V6;
        Fixture::SetUp();
    }
};

using IPv6Session = OnIPv6Loopback<CommandSimFixture>;

class IPv6WebQuery : public OnIPv6Loopback<WebQuerySimFixture> {
protected:
    static std::string HostHeader(const SSimWebRequest &request) {
        auto found = request.headers.find("Host");
        return found == request.headers.end() ? std::string() : found->second;
    }
};

Json::Value Position(double lat) {
    Json::Value gps(Json::objectValue);
    gps["lat"] = lat;
    gps["lng"] = 8.5;
    return gps;
}

// The names these tests resolve, given to the platform's resolver for the test's length.
class TestHostName {
public:
    TestHostName(const char *name, const std::vector<std::string> &numeric) : m_strName(name) {
        plat::SetHostAddressesForTests(m_strName, numeric);
    }
    ~TestHostName() { plat::SetHostAddressesForTests(m_strName, {}); }
    const std::string &Name() const { return m_strName; }

private:
    std::string m_strName;
};

// Another process may hold a port on one family only: tries free ports of `first`, each held
// bound (refusing connections), until `takeOther` takes the same port on the other family.
// The held socket, or -1 when no port served.
int HoldPortForBoth(sim::ELoopback first, const std::function<bool(uint16_t)> &takeOther,
                    uint16_t &port) {
    for (int tries = 0; tries < 20; ++tries) {
        const int fd = sim::BindLoopback(port, 0, first);
        if (fd < 0) return -1;
        if (takeOther(port)) return fd;
        sim::CloseFd(fd);
    }
    return -1;
}

class IPv6Connect : public SessionSimFixture {
protected:
    void SetUp() override {
        if (!HasIPv6Loopback()) GTEST_SKIP() << kNoIPv6Loopback;
        SessionSimFixture::SetUp();
    }
};

}  // namespace

TEST_F(IPv6Session, LoginPushAndBlockingRequest) {
    LogIn(JsonOf(R"({"svrip":"::1"})"));
    EXPECT_EQ(GetTarvo().GetState(), STATE_CONNECTED);

    ASSERT_EQ(Cmd("startrecvalm", Json::Value(Json::objectValue)), RC_OK);
    WaitForMessages("regalarm");
    Json::Value alarm(Json::objectValue);
    alarm["alarmid"] = "a1";
    alarm["devid"] = "d1";
    alarm["y"] = 1;
    ASSERT_TRUE(m_services.Alarms().AddAlarm(alarm, true));
    ASSERT_TRUE(m_recorder.WaitFor(CB_ALARM));
    EXPECT_EQ(DataOf(CB_ALARM)[0][0]["alarmid"], "a1");

    m_services.Gps().AddPosition("d2", Position(47.2));
    char out[4096] = "";
    ASSERT_EQ(Cmd("getlastgps", JsonOf(R"({"block":1,"didl":["d2"]})"), nullptr, out, sizeof out),
              RC_OK);
    const Json::Value last = JsonOf(out);
    ASSERT_EQ(last["d"].size(), 1u);
    EXPECT_EQ(last["d"][0]["devid"], "d2");
}

// The balance server on ::1 names ::1 for every service: the gateway, the key and the queries
// are all reached there, with the address in brackets in each URL's Host header.
TEST_F(IPv6WebQuery, DiscoveryKeyAndQueriesOverIPv6) {
    const std::string host = "[::1]:" + std::to_string(m_web.Port());
    ASSERT_FALSE(RequestsTo("/serversforclient/").empty());
    EXPECT_EQ(HostHeader(RequestsTo("/serversforclient/")[0]), host);
    ASSERT_FALSE(RequestsTo("/key").empty());
    EXPECT_EQ(HostHeader(RequestsTo("/key")[0]), host);
    EXPECT_EQ(GetTarvo().GetState(), STATE_CONNECTED);

    Json::Value param(Json::objectValue);
    param["terid"] = "BUS-101";
    param["starttime"] = "2024-05-01 00:00:00";
    param["endtime"] = "2024-05-31 23:59:59";
    // From the service table, then from the command's own "svrip".
    for (bool bGiven : {false, true}) {
        SCOPED_TRACE(bGiven);
        if (bGiven) {
            param["svrip"] = "::1";
            param["svrport"] = m_web.Port();
        }
        const size_t before = RequestsTo("/video/dates/").size();
        EXPECT_EQ(Block("query_recmonth", param).nCode, RC_OK);
        const std::vector<SSimWebRequest> requests = RequestsTo("/video/dates/");
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(HostHeader(requests.back()), host);
        EXPECT_EQ(requests.back().strPath, "/video/dates/BUS-101");
    }

    // A host that would change the URL is refused before anything is sent.
    const size_t before = m_web.Requests().size();
    for (const char *bad : {"[::1]", "::1]/x?", "::1%25eth0", "::1/../a"}) {
        param["svrip"] = bad;
        EXPECT_NE(Block("query_recmonth", param).nCode, RC_OK) << bad;
    }
    EXPECT_EQ(m_web.Requests().size(), before);
}

// A name of both families whose first address is refused connects to its second one, either
// way round; the refusal is kept sure by a socket bound, not listening, on the refusing side.
TEST_F(IPv6Connect, FirstFamilyRefusedSecondTaken) {
    const struct {
        sim::ELoopback eListening, eRefusing;
        std::vector<std::string> order;
    } cases[] = {
        {sim::ELoopback::V4, sim::ELoopback::V6, {"::1", "127.0.0.1"}},
        {sim::ELoopback::V6, sim::ELoopback::V4, {"127.0.0.1", "::1"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.order[0]);
        CSimGateway gateway;
        uint16_t port = 0;
        const int closed = HoldPortForBoth(
            row.eRefusing, [&](uint16_t free) { return gateway.Start(free, row.eListening); },
            port);
        ASSERT_GE(closed, 0);
        TestHostName name("both-families.invalid", row.order);
        const uint32_t start = GetTick();
        SConnectFailure failure;
        EXPECT_TRUE(m_session.ConnectTo(name.Name(), gateway.Port(), &failure)) << failure.strWhy;
        EXPECT_LT(GetTick() - start, 8000u);
        EXPECT_TRUE(gateway.WaitForConnections(1));
        m_session.CloseSocket();
        sim::CloseFd(closed);
    }
}

// A first address that never answers takes its share of the time-out only: half of it with
// two addresses, so the second is still tried and taken.
TEST_F(IPv6Connect, SilentFirstAddressLeavesTheSecondItsShare) {
    std::unique_ptr<CSimSilentListener> pSilent;
    CSimGateway gateway;
    for (int tries = 0; tries < 20 && gateway.Port() == 0; ++tries) {
        pSilent.reset(new CSimSilentListener);
        ASSERT_TRUE(pSilent->Start());
        gateway.Start(pSilent->Port(), sim::ELoopback::V6);
    }
    ASSERT_NE(gateway.Port(), 0);
    const CSimSilentListener &silent = *pSilent;
    TestHostName name("silent-first.invalid", {"127.0.0.1", "::1"});
    plat::SetTimeScale(40);
    const uint32_t start = GetTick();
    EXPECT_TRUE(m_session.ConnectTo(name.Name(), silent.Port()));
    const uint32_t spent = GetTick() - start;
    EXPECT_GE(spent, 4000u);
    EXPECT_LT(spent, 8000u);
    EXPECT_TRUE(gateway.WaitForConnections(1));
}

// Every address failing gives the last one's error; the log line writes the address in
// brackets before its port.
TEST_F(IPv6Connect, AllAddressesRefusedLogsTheLastError) {
    uint16_t port = 0;
    int closed6 = -1;
    const int closed4 = HoldPortForBoth(
        sim::ELoopback::V4,
        [&](uint16_t free) {
            uint16_t bound = 0;
            closed6 = sim::BindLoopback(bound, free, sim::ELoopback::V6);
            return closed6 >= 0;
        },
        port);
    ASSERT_GE(closed4, 0);
    TestHostName name("refusing.invalid", {"127.0.0.1", "::1"});
    SConnectFailure failure;
    EXPECT_FALSE(m_session.ConnectTo(name.Name(), port, &failure));
    EXPECT_EQ(failure.strWhy.rfind("error=", 0), 0u) << failure.strWhy;

    m_session.SetGateAddress("::1", port);
    m_session.Start();
    const std::string line = "Connect to [::1]:" + std::to_string(port) + " failed, error=";
    EXPECT_TRUE(Eventually([&] { return !m_capture.Matching(line).empty(); }));
    m_session.Stop();
    sim::CloseFd(closed4);
    sim::CloseFd(closed6);
}
