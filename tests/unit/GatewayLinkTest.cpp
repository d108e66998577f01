// The gateway link on its own, against a loopback peer made here: frames out from several
// threads, frames in across read boundaries, the close of the link and of the peer.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/Eventually.h"
#include "gateway/SimSocket.h"
#include "session/GatewayLink.h"
#include "session/Packet.h"
#include "tarvo/TarvoLib.h"

namespace {

// One encoded frame with this SN and payload.
std::string EncodeFrame(uint32_t sn, const std::string &payload) {
    SPacket packet;
    ClearPacket(packet);
    packet.ver = PACKET_VERSION;
    packet.len = PACKET_HEADER_SIZE + uint32_t(payload.size());
    packet.sn = sn;
    packet.id = MakeServerId(SVRTYPE_CG, 0);
    packet.pPayload = reinterpret_cast<const uint8_t *>(payload.data());
    packet.nPayloadLen = uint32_t(payload.size());
    packet.check = ~packet.len;
    packet.bSealed = true;
    std::unique_ptr<uint8_t[]> block;
    uint32_t size = 0;
    EXPECT_TRUE(BuildPacket(packet, block, size));
    return std::string(reinterpret_cast<const char *>(block.get()), packet.len);
}

struct SFrame {
    uint32_t sn;
    std::string payload;
};

// Cuts the whole frames off the front of `bytes`.
std::vector<SFrame> CutFrames(std::string &bytes) {
    std::vector<SFrame> frames;
    for (;;) {
        SPacket packet;
        ClearPacket(packet);
        const int32_t len = ParsePacket(reinterpret_cast<const uint8_t *>(bytes.data()),
                                        uint32_t(bytes.size()), packet);
        EXPECT_NE(len, -1) << "the stream broke";
        if (len <= 0) return frames;
        frames.push_back({packet.sn, std::string(reinterpret_cast<const char *>(packet.pPayload),
                                                 packet.nPayloadLen)});
        bytes.erase(0, size_t(len));
    }
}

class GatewayLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::SocketStartup());
        uint16_t port = 0;
        m_listener = sim::ListenLoopback(0, 1, port);
        ASSERT_GE(m_listener, 0);
        ASSERT_TRUE(m_link.ConnectTo("127.0.0.1", port, [] { return false; }));
        m_peer = sim::AcceptOne(m_listener);
        ASSERT_GE(m_peer, 0);
        sim::SetReadTimeout(m_peer, 30);
        m_link.OpenLink();
        m_reader = std::thread([this] { ReadUntilBroken(); });
    }

    void TearDown() override {
        StopReader();
        m_link.CloseSocket();
        if (m_peer >= 0) sim::CloseFd(m_peer);
        if (m_listener >= 0) sim::CloseFd(m_listener);
    }

    void StopReader() {
        m_stop = true;
        m_wake.Signal();
        if (m_reader.joinable()) m_reader.join();
    }

    // The connect thread's part: wait, read, write.
    void ReadUntilBroken() {
        while (!m_stop) {
            const int ready =
                m_link.WaitSocket(true, m_link.HasBytesToSend(), true, 100000, &m_stop);
            bool bReceived = false;
            if (m_stop) return;
            if (ready < 0 || ((ready & 1) && !m_link.RecvStep(bReceived)) || !m_link.SendStep()) {
                m_bBroken = true;
                return;
            }
        }
    }

    static void Collect(void *context, const SPacket &packet, const uint8_t *payload,
                        uint32_t length) {
        auto *self = static_cast<GatewayLinkTest *>(context);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_received.push_back(
            {packet.sn, std::string(reinterpret_cast<const char *>(payload), length)});
    }

    std::vector<SFrame> Received() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_received;
    }

    // What the peer reads until `count` frames came.
    std::vector<SFrame> PeerReads(size_t count) {
        std::vector<SFrame> frames;
        std::string bytes;
        char block[65536];
        while (frames.size() < count) {
            const long got = sim::RecvSome(m_peer, block, sizeof block);
            if (got <= 0) break;
            bytes.append(block, size_t(got));
            for (SFrame &frame : CutFrames(bytes)) frames.push_back(std::move(frame));
        }
        EXPECT_TRUE(bytes.empty());
        return frames;
    }

    DebugCapture m_capture;
    plat::WakeEvent m_wake;
    std::atomic<bool> m_stop{false};
    CSessionCounters m_counters;
    CGatewayLink m_link{{m_wake, m_stop, m_counters, &GatewayLinkTest::Collect, this}};
    std::mutex m_mutex;
    std::vector<SFrame> m_received;
    std::atomic<bool> m_bBroken{false};
    std::thread m_reader;
    int m_listener = -1;
    int m_peer = -1;
};

// Several senders, with frames large enough to fill the socket while the peer does not read:
// the first frames leave from their senders' threads, the rest queue behind what the socket
// left over and leave from the reading thread. Each sender's frames arrive whole and in its
// order.
TEST_F(GatewayLinkTest, FramesFromSeveralThreadsLeaveWholeAndInOrder) {
    const int kSenders = 4;
    const int kFramesEach = 150;
    const std::string filler(30000, 'x');
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kFramesEach; ++i) {
                const std::string frame =
                    EncodeFrame(uint32_t(t * kFramesEach + i + 1), std::to_string(t) + filler);
                EXPECT_EQ(m_link.SendFrame(reinterpret_cast<const uint8_t *>(frame.data()),
                                           uint32_t(frame.size())),
                          RC_OK);
            }
        });
    // Every frame is taken before the peer reads a byte: the socket is full long before.
    for (std::thread &sender : senders) sender.join();
    const std::vector<SFrame> frames = PeerReads(size_t(kSenders * kFramesEach));

    ASSERT_EQ(frames.size(), size_t(kSenders * kFramesEach));
    std::vector<uint32_t> next(kSenders, 0);
    for (const SFrame &frame : frames) {
        const int t = frame.payload[0] - '0';
        ASSERT_TRUE(t >= 0 && t < kSenders);
        EXPECT_EQ(frame.sn, uint32_t(t * kFramesEach) + ++next[size_t(t)]);
        EXPECT_EQ(frame.payload.substr(1), filler);
    }
    const SSessionHistory history = m_counters.Read();
    EXPECT_EQ(history.nFramesOut, uint64_t(kSenders * kFramesEach));
    EXPECT_EQ(history.nBytesOut,
              uint64_t(kSenders * kFramesEach) * (PACKET_HEADER_SIZE + 1 + filler.size()));
    EXPECT_FALSE(m_bBroken);
}

// Frames cut anywhere by the peer's writes, one larger than a read block, several in one
// write: each reaches the sink whole, once, in order.
TEST_F(GatewayLinkTest, FramesAcrossReadBoundariesArriveWhole) {
    const std::vector<std::string> payloads = {"{\"a\":1}", std::string(3 * READ_BLOCK_SIZE + 7, 'b'),
                                               "{}", "{\"c\":3}", std::string(100, 'd')};
    std::string stream;
    for (size_t i = 0; i < payloads.size(); ++i) stream += EncodeFrame(uint32_t(i + 1), payloads[i]);
    // A byte at a time through the first header, then uneven pieces, the rest of the large
    // frame and the last three at once.
    size_t at = 0;
    for (; at < PACKET_HEADER_SIZE + 3; ++at) {
        ASSERT_TRUE(sim::SendAll(m_peer, &stream[at], 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const size_t piece : {size_t(5000), size_t(READ_BLOCK_SIZE + 1), size_t(20000)}) {
        ASSERT_TRUE(sim::SendAll(m_peer, &stream[at], piece));
        at += piece;
    }
    ASSERT_TRUE(sim::SendAll(m_peer, &stream[at], stream.size() - at));

    ASSERT_TRUE(Eventually([&] { return Received().size() >= payloads.size() || m_bBroken; }));
    const std::vector<SFrame> frames = Received();
    ASSERT_EQ(frames.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(frames[i].sn, uint32_t(i + 1));
        EXPECT_EQ(frames[i].payload, payloads[i]) << i;
    }
    const SSessionHistory history = m_counters.Read();
    EXPECT_EQ(history.nFramesIn, payloads.size());
    EXPECT_EQ(history.nBytesIn, stream.size());
    EXPECT_FALSE(m_bBroken);
}

TEST_F(GatewayLinkTest, ClosedLinkRefusesFrames) {
    const std::string frame = EncodeFrame(1, "{}");
    const auto send = [&] {
        return m_link.SendFrame(reinterpret_cast<const uint8_t *>(frame.data()),
                                uint32_t(frame.size()));
    };
    ASSERT_EQ(send(), RC_OK);
    m_link.CloseLink();
    EXPECT_EQ(send(), RC_CONNECTING);
    EXPECT_EQ(m_counters.Read().nFramesOut, 1u);
    const std::vector<SFrame> frames = PeerReads(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].sn, 1u);
}

TEST_F(GatewayLinkTest, PeerCloseIsReportedAsBroken) {
    sim::CloseFd(m_peer);
    m_peer = -1;
    ASSERT_TRUE(Eventually([&] { return m_bBroken.load(); }));
    EXPECT_TRUE(m_capture.Contains("socket recv ret = 0, error="));
}

TEST(GatewayLink, WaitWithoutSocketFails) {
    plat::WakeEvent wake;
    std::atomic<bool> stop{false};
    CSessionCounters counters;
    CGatewayLink link({wake, stop, counters, nullptr, nullptr});
    EXPECT_EQ(link.WaitSocket(true, true, true, 1000, &stop), -1);
    const std::string frame = EncodeFrame(1, "{}");
    EXPECT_EQ(link.SendFrame(reinterpret_cast<const uint8_t *>(frame.data()),
                             uint32_t(frame.size())),
              RC_CONNECTING);
}

}  // namespace
