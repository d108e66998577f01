#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/SessionSimFixture.h"
#include "gateway/SimSilentListener.h"
#include "gateway/SimSocket.h"

namespace {

// A loopback port with nothing listening on it.
uint16_t RefusingPort() {
    uint16_t port = 0;
    // Port 0 lets the system choose a free port, which comes back in `port`. Closing the listener
    // at once leaves a port that was just free, so a connect to it is refused.
    const int fd = sim::ListenLoopback(0, 1, port);
    sim::CloseFd(fd);
    return port;
}

using SessionConnectTest = SessionSimFixture;

}  // namespace

TEST_F(SessionConnectTest, ReconnectsAfterThePeerCloses) {
    Connect();
    EXPECT_EQ(m_session.GetState(), STATE_CONNECTED);
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED));
    // The count is a total since the start, so 2 means the connection made by Connect() and the
    // one after the break.
    ASSERT_TRUE(m_recorder.WaitFor(CB_CONNECTED, 2));
    EXPECT_TRUE(m_gateway.WaitForConnections(2));
    // CB_THREAD_START appears once: the reconnection runs on the thread that made the first
    // connection.
    EXPECT_EQ(m_recorder.Kinds(), (std::vector<int32_t>{CB_THREAD_START, CB_CONNECTED,
                                                         CB_DISCONNECTED, CB_CONNECTED}));
    const std::string errors = ErrorFile();
    for (const char *line : {"Run connect thread!", "Connection OK!", "socket recv ret = 0, error=",
                             "Connection breaken!", "Socket call close!"})
        EXPECT_NE(errors.find(line), std::string::npos) << line;
}

TEST_F(SessionConnectTest, RefusedConnectFailsWellWithinTheConnectWait) {
    const uint32_t start = GetTick();
    EXPECT_FALSE(m_session.ConnectTo("127.0.0.1", RefusingPort()));
    EXPECT_LT(GetTick() - start, 8000u);
}

// A failed connection names its real reason, in the debug channel and the ERROR file: the
// socket's own error for a refused one, the resolver's for a name that does not resolve.
TEST_F(SessionConnectTest, FailedConnectNamesItsRealError) {
    const uint16_t port = RefusingPort();
    // The platform's error for a refused connection, from a plain blocking connect.
    std::vector<plat::SocketAddress> addresses;
    ASSERT_EQ(plat::ResolveHost("127.0.0.1", port, addresses), 0);
    const plat::Socket probe = plat::SocketCreateFor(addresses[0]);
    const int refused = plat::SocketConnect(probe, addresses[0]);
    plat::SocketClose(probe);
    ASSERT_NE(refused, 0);
    const struct {
        const char *host;
        const char *pszPrefix;  // before the number
        std::function<std::string(int)> textOf;
        int nErr;  // the number expected; 0: any but 0 (a resolver's answer may vary)
    } cases[] = {
        {"127.0.0.1", "error=", plat::SocketErrorText, refused},
        {"no-such-host.invalid", "resolver error=", plat::ResolveErrorText, 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.host);
        SConnectFailure failure;
        EXPECT_FALSE(m_session.ConnectTo(row.host, port, &failure));
        const std::string &why = failure.strWhy;
        ASSERT_EQ(why.rfind(row.pszPrefix, 0), 0u) << why;
        const int err = int(failure.nCode);
        EXPECT_NE(err, 0);
        EXPECT_TRUE(row.nErr == 0 || err == row.nErr) << err;
        EXPECT_FALSE(row.textOf(err).empty());
        EXPECT_EQ(why, row.pszPrefix + std::to_string(err) + " (" + row.textOf(err) + ")");

        // The connect thread's line, the first attempt's.
        m_capture.Clear();
        m_session.SetGateAddress(row.host, port);
        m_session.Start();
        const std::string line =
            "Connect to " + std::string(row.host) + ":" + std::to_string(port) + " failed, " + why;
        ASSERT_TRUE(Eventually([&] { return !m_capture.Matching(line).empty(); }));
        m_session.Stop();
        EXPECT_EQ(m_capture.Matching(line)[0], "\nTarvo - " + line + "\n");
        EXPECT_NE(ErrorFile().find("] " + line + "\n"), std::string::npos);
    }
}

TEST_F(SessionConnectTest, UnansweredConnectGivesUpAfterEightSeconds) {
    CSimSilentListener silent;
    ASSERT_TRUE(silent.Start());
    // At 40 times the speed, the eight seconds take about 200 ms of real time.
    plat::SetTimeScale(40);
    const uint32_t start = GetTick();
    EXPECT_FALSE(m_session.ConnectTo("127.0.0.1", silent.Port()));
    EXPECT_GE(GetTick() - start, 8000u);
}

TEST_F(SessionConnectTest, StopDuringAConnectReturnsPromptly) {
    CSimSilentListener silent;
    ASSERT_TRUE(silent.Start());
    m_session.SetGateAddress("127.0.0.1", silent.Port());
    m_session.Start();
    // The attempt's own socket is made after the start's close: two lines, then the wait.
    ASSERT_TRUE(Eventually([&] { return m_capture.Matching("Socket call close!").size() >= 2; }));
    const uint32_t start = GetTick();
    m_session.Stop();
    // The clock is not scaled here, and the listener does not answer, so a Stop that waited for
    // the connect to give up would use up most of the eight seconds.
    EXPECT_LT(GetTick() - start, 8000u);
    EXPECT_EQ(m_session.GetState(), STATE_IDLE);
    EXPECT_EQ(m_recorder.Count(CB_CONNECTED), 0u);
}

TEST_F(SessionConnectTest, NoticeAfterEvery21FailedAttempts) {
    plat::SetTimeScale(100);
    const uint16_t port = RefusingPort();
    m_session.SetGateAddress("127.0.0.1", port);
    const uint32_t start = GetTick();
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED, 1, 60));
    // 21 attempts, each followed by its 2-second wait.
    EXPECT_GE(GetTick() - start, 21u * 2000u);
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED, 2, 60));
    // The second notice needs another 21 attempts, so 42 waits of 2000 ms: 84 s of session time,
    // or about 0.84 s at this scale.
    EXPECT_GE(GetTick() - start, 42u * 2000u);
    EXPECT_EQ(m_recorder.Count(CB_CONNECTED), 0u);
    // The address and the error are named at the first failure and once after each notice
    // (the third line may already be out), not at every attempt.
    const std::string failed = "Connect to 127.0.0.1:" + std::to_string(port) + " failed, error=";
    const size_t lines = m_capture.Matching(failed).size();
    EXPECT_GE(lines, 2u);
    EXPECT_LE(lines, 3u);
    EXPECT_NE(ErrorFile().find(failed), std::string::npos);
}

TEST_F(SessionConnectTest, NewStartWhileConnectedConnectsAgain) {
    Connect();
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(CB_CONNECTED, 2));
    EXPECT_TRUE(m_gateway.WaitForConnections(2));
    // Start on a running session replaces the connection but starts no second thread.
    EXPECT_EQ(m_recorder.Count(CB_THREAD_START), 1u);
}
