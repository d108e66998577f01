// The gateway link on its own, against a loopback peer made here, plain and through TLS:
// frames out from several threads, frames in across read boundaries, the close of the link
// and of the peer.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "common/DebugCapture.h"
#include "common/Eventually.h"
#include "common/TestCertificates.h"
#include "common/TestFiles.h"
#include "common/TlsTestClient.h"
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

// The test's end of the connection: a blocking socket, with the server side of TLS on it
// when given a certificate.
class CTestPeer {
public:
    ~CTestPeer() { Drop(); }

    void Accept(int listener, const STestCert *pCert) {
        m_fd = sim::AcceptOne(listener);
        if (m_fd < 0) return;
        sim::SetReadTimeout(m_fd, 30);
        if (!pCert) return;
        m_pContext = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_num_tickets(m_pContext, 0);
        SSL_CTX_use_certificate_chain_file(m_pContext, pCert->strCertFile.c_str());
        SSL_CTX_use_PrivateKey_file(m_pContext, pCert->strKeyFile.c_str(), SSL_FILETYPE_PEM);
        m_pSsl = SSL_new(m_pContext);
        SSL_set_fd(m_pSsl, m_fd);
        if (SSL_accept(m_pSsl) != 1) Drop();
    }
    bool Accepted() const { return m_fd >= 0; }

    long Read(char *data, size_t size) {
        if (!m_pSsl) return sim::RecvSome(m_fd, data, size);
        const int got = SSL_read(m_pSsl, data, int(size));
        return got > 0 ? got : -1;
    }
    bool WriteAll(const char *data, size_t size) {
        if (!m_pSsl) return sim::SendAll(m_fd, data, size);
        return SSL_write(m_pSsl, data, int(size)) == int(size);
    }
    // Closes the connection at once, with no close_notify.
    void Drop() {
        SSL_free(m_pSsl);
        m_pSsl = nullptr;
        SSL_CTX_free(m_pContext);
        m_pContext = nullptr;
        if (m_fd >= 0) sim::CloseFd(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    SSL_CTX *m_pContext = nullptr;
    SSL *m_pSsl = nullptr;
};

class GatewayLinkTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(plat::SocketStartup());
        s_strFolder = MakeFreshFolder("link-").string();
        s_pCerts = new CTestCertificates(s_strFolder);
    }
    static void TearDownTestSuite() {
        delete s_pCerts;
        s_pCerts = nullptr;
        RemoveFolder(s_strFolder);
    }

    void SetUp() override {
        const bool bTls = GetParam();
        uint16_t port = 0;
        m_listener = sim::ListenLoopback(0, 1, port);
        ASSERT_GE(m_listener, 0);
        std::thread acceptor(
            [&] { m_peer.Accept(m_listener, bTls ? &s_pCerts->Server() : nullptr); });
        const plat::TlsSettings tls = TlsTrusting(s_pCerts->CaFile());
        SConnectFailure failure;
        const bool bConnected = m_link.ConnectTo("127.0.0.1", port, bTls ? &tls : nullptr,
                                                 [] { return false; }, &failure);
        acceptor.join();
        ASSERT_TRUE(bConnected) << failure.strWhy;
        ASSERT_TRUE(m_peer.Accepted());
        EXPECT_EQ(m_link.TlsInUse().empty(), !bTls) << m_link.TlsInUse();
        m_link.OpenLink();
        m_reader = std::thread([this] { ReadUntilBroken(); });
    }

    void TearDown() override {
        StopReader();
        m_link.CloseSocket();
        EXPECT_EQ(m_link.TlsInUse(), "");
        m_peer.Drop();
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
            if (ready < 0 || ((ready & 1) && !m_link.RecvStep(bReceived, [] { return true; })) ||
                !m_link.SendStep()) {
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
            const long got = m_peer.Read(block, sizeof block);
            if (got <= 0) break;
            bytes.append(block, size_t(got));
            for (SFrame &frame : CutFrames(bytes)) frames.push_back(std::move(frame));
        }
        EXPECT_TRUE(bytes.empty());
        return frames;
    }

    static std::string s_strFolder;
    static CTestCertificates *s_pCerts;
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
    CTestPeer m_peer;
};

std::string GatewayLinkTest::s_strFolder;
CTestCertificates *GatewayLinkTest::s_pCerts = nullptr;

// Several senders, with frames large enough to fill the socket while the peer does not read:
// the first frames leave from their senders' threads, the rest queue behind what the socket
// left over and leave from the reading thread. Each sender's frames arrive whole and in its
// order.
TEST_P(GatewayLinkTest, FramesFromSeveralThreadsLeaveWholeAndInOrder) {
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
TEST_P(GatewayLinkTest, FramesAcrossReadBoundariesArriveWhole) {
    const std::vector<std::string> payloads = {"{\"a\":1}", std::string(3 * READ_BLOCK_SIZE + 7, 'b'),
                                               "{}", "{\"c\":3}", std::string(100, 'd')};
    std::string stream;
    for (size_t i = 0; i < payloads.size(); ++i) stream += EncodeFrame(uint32_t(i + 1), payloads[i]);
    // A byte at a time through the first header, then uneven pieces, the rest of the large
    // frame and the last three at once.
    size_t at = 0;
    for (; at < PACKET_HEADER_SIZE + 3; ++at) {
        ASSERT_TRUE(m_peer.WriteAll(&stream[at], 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const size_t piece : {size_t(5000), size_t(READ_BLOCK_SIZE + 1), size_t(20000)}) {
        ASSERT_TRUE(m_peer.WriteAll(&stream[at], piece));
        at += piece;
    }
    ASSERT_TRUE(m_peer.WriteAll(&stream[at], stream.size() - at));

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

TEST_P(GatewayLinkTest, ClosedLinkRefusesFrames) {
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

TEST_P(GatewayLinkTest, PeerCloseIsReportedAsBroken) {
    m_peer.Drop();
    ASSERT_TRUE(Eventually([&] { return m_bBroken.load(); }));
    // Through TLS a close without close_notify is named as such.
    EXPECT_TRUE(m_capture.Contains(GetParam() ? "TLS read failed: the peer closed the connection"
                                              : "socket recv ret = 0, error="));
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, GatewayLinkTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Tls" : "Plain");
                         });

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
