/*
 * Feeds byte streams to a connected session and checks which messages it routes and when it drops
 * the connection. Frames are cut, joined or damaged by the simulator before they are written. What
 * was routed is read from the captured "Recv Message" log lines, and breaks are counted through
 * the recorder. A bad payload inside a good frame costs that message alone, while a bad header
 * costs the connection.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/SessionSimFixture.h"

namespace {

class SessionInboundTest : public SessionSimFixture {
protected:
    std::vector<std::string> Routed() { return m_capture.Matching("Recv Message:SN = "); }
    bool WaitRouted(size_t count) {
        // Routing runs on the session's thread, so the log is polled until enough lines are there.
        return Eventually([&] { return Routed().size() >= count; });
    }
};

std::string Message(int n) {
    // The number n makes messages distinguishable in the log, which shows their order.
    return "{\"module\":\"alarmpub\",\"operation\":\"pubevent\",\"parameter\":{\"n\":" +
           std::to_string(n) + "}}\n";
}

}  // namespace

TEST_F(SessionInboundTest, TwoFramesInOneWriteRoutedInOrder) {
    Connect();
    // One write can hold several frames, so the session has to find the second by the first one's
    // length.
    ASSERT_TRUE(m_gateway.SendRaw(SimEncodeFrame(11, 0x61730000, Message(1)) +
                                  SimEncodeFrame(12, 0x61730000, Message(2))));
    ASSERT_TRUE(WaitRouted(2));
    const std::vector<std::string> routed = Routed();
    // The upper half of 0x61730000 is 0x6173, which is 24947 in decimal.
    EXPECT_NE(routed[0].find("SN = 11, SVRID=24947,Time:"), std::string::npos) << routed[0];
    EXPECT_NE(routed[0].find("\"n\":1"), std::string::npos);
    EXPECT_NE(routed[1].find("SN = 12,"), std::string::npos);
}

TEST_F(SessionInboundTest, FrameSplitOverSeveralWritesRoutedOnce) {
    Connect();
    // The first piece ends at byte 10, inside the 24-byte header, and the next ends beyond it in
    // the payload, so both parts have to be put together from several reads.
    m_gateway.SetWriteSplits({10, 30, 50});
    ASSERT_TRUE(m_gateway.Push(Message(3), 21));
    m_gateway.SetWriteSplits({});
    ASSERT_TRUE(m_gateway.Push(Message(4), 22));  // behind it, so the first is surely done
    ASSERT_TRUE(WaitRouted(2));
    EXPECT_EQ(m_capture.Matching("SN = 21,").size(), 1u);
    EXPECT_EQ(m_recorder.Count(CB_DISCONNECTED), 0u);
}

TEST_F(SessionInboundTest, FewerThanAHeaderKeepsTheConnection) {
    Connect();
    const std::string frame = SimEncodeFrame(31, 0x61730000, Message(5));
    // 20 bytes are four short of a header, so not even the length can be trusted yet and the
    // session has to wait for more.
    ASSERT_TRUE(m_gateway.SendRaw(frame.substr(0, 20)));
    ASSERT_TRUE(m_gateway.SendRaw(frame.substr(20)));
    ASSERT_TRUE(WaitRouted(1));
    EXPECT_EQ(m_recorder.Count(CB_DISCONNECTED), 0u);
    EXPECT_EQ(m_gateway.Connections(), 1u);
}

TEST_F(SessionInboundTest, PayloadThatIsNotJsonIsDroppedAndTheNextFrameRouted) {
    Connect();
    ASSERT_TRUE(
        m_gateway.SendRaw(SimEncodeFrame(41, 0, "{not json") + SimEncodeFrame(42, 0, Message(6))));
    ASSERT_TRUE(WaitRouted(1));
    EXPECT_TRUE(m_capture.Contains("Error parse json:"));
    // Frame 42 is the first routed line, so 41 was skipped. Its header was valid, which is how the
    // session still knew where 42 begins.
    EXPECT_NE(Routed()[0].find("SN = 42,"), std::string::npos);
    EXPECT_EQ(m_recorder.Count(CB_DISCONNECTED), 0u);
}

TEST_F(SessionInboundTest, InvalidStreamsDropTheConnection) {
    plat::SetTimeScale(10);  // the second between a break and the next attempt
    Connect();
    // The oversized case uses 104857601, which is 1024*1024*100 + 1, the smallest length above the
    // limit.
    struct Case {
        const char *name;
        std::string bytes;
        const char *line;
    } cases[] = {
        {"bad check", SimBadCheckFrame(Message(7)), "packet check failed!"},
        // Nothing follows the header: it alone must be refused, not waited on.
        {"oversized len", SimOversizedHeader(104857601), "data length > 1024*1024*100"},
        {"header only", SimHeaderOnlyFrame(), "data length error!"},
        {"garbage", SimGarbage(64), "packet check failed!"},
    };
    // Connect() made the first connection, so after n breaks there are n + 1 connections: the
    // first case waits for the second.
    size_t breaks = 0;
    for (const Case &c : cases) {
        // Two cases expect the same "packet check failed!" line, and one left over from an earlier
        // case would satisfy the later one.
        m_capture.Clear();
        ASSERT_TRUE(m_gateway.SendRaw(c.bytes)) << c.name;
        ++breaks;
        ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED, breaks)) << c.name;
        EXPECT_TRUE(m_capture.Contains(c.line)) << c.name;
        ASSERT_TRUE(m_recorder.WaitFor(CB_CONNECTED, breaks + 1)) << c.name;
        // The session can report its connection before the gateway has accepted it, and the next
        // SendRaw needs the gateway's side.
        ASSERT_TRUE(m_gateway.WaitForConnections(breaks + 1)) << c.name;
    }
    EXPECT_TRUE(Routed().empty());
}
