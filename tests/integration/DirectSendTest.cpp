// Application threads send on the socket themselves while the connect thread sends what
// backed up and the gateway drops the connection: every frame that was taken arrives once at
// most, whole, and in its sender's order.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/SessionSimFixture.h"

namespace {

using DirectSendTest = SessionSimFixture;

const uint32_t kSenders = 4;
const int kDrops = 3;
// The SN of the frame that closes the run; the senders' SNs never reach it.
const uint32_t kLastSN = 0xFF000000u;

// The SN says who sent the frame and which of its taken frames it is.
uint32_t SequenceSN(uint32_t sender, uint32_t index) { return (sender + 1) << 24 | index; }

// Spins until `counter` has grown by `step`.
void AwaitProgress(const std::atomic<uint32_t> &counter, uint32_t step) {
    const uint32_t target = counter + step;
    while (counter < target) std::this_thread::yield();
}

}  // namespace

TEST_F(DirectSendTest, FramesArriveOnceWholeAndInOrderAcrossDrops) {
    plat::SetTimeScale(10);  // the second between a break and the next attempt
    // Large enough that a gateway that stops reading backs the frames up past the socket
    // buffers into the session's queue, and sends end part way through a frame.
    const std::string text = "{\"module\":\"test\",\"operation\":\"seq\",\"parameter\":\"" +
                             std::string(16384, 'x') + "\"}";
    // Checked as the frames arrive: kept, they would take too much memory.
    std::mutex mutex;
    std::map<uint32_t, uint32_t> next;  // per sender, the least index still to come
    std::vector<uint32_t> misplaced, damaged;
    std::atomic<bool> bLastArrived{false};
    m_gateway.SetRecording(false);
    m_gateway.SetFrameObserver([&](const SimFrame &frame, const Json::Value &) {
        if (frame.sn == kLastSN) bLastArrived = true;
        const uint32_t sender = (frame.sn >> 24) - 1;
        if (sender >= kSenders) return;  // the session's own logins and the last frame
        const uint32_t index = frame.sn & 0xFFFFFF;
        std::lock_guard<std::mutex> guard(mutex);
        if (frame.Text() != text) damaged.push_back(frame.sn);
        if (index < next[sender]) misplaced.push_back(frame.sn);
        next[sender] = index + 1;
    });
    Connect();
    const auto send = [&](uint32_t sn) {
        return m_session.SendPacket(sn, SVRTYPE_CG, 0, text.c_str(),
                                    uint32_t(text.size() + 1)) == RC_OK;
    };
    std::atomic<uint32_t> accepted{0};
    std::atomic<bool> bStop{false};
    std::vector<std::thread> senders;
    for (uint32_t sender = 0; sender < kSenders; ++sender) {
        // A refused frame is offered again under the same SN: were it sent all the same, its
        // SN would arrive twice.
        senders.emplace_back([&, sender] {
            for (uint32_t index = 0; !bStop;) {
                if (send(SequenceSN(sender, index))) {
                    ++index;
                    ++accepted;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int drop = 0; drop < kDrops; ++drop) {
        AwaitProgress(accepted, 400);
        m_gateway.SetReading(false);
        AwaitProgress(accepted, 400);
        m_gateway.SetReading(true);
        AwaitProgress(accepted, 400);
        m_gateway.CloseConnections();
    }
    AwaitProgress(accepted, 400);
    bStop = true;
    for (std::thread &thread : senders) thread.join();
    // Frames leave in the order they were taken: once the last one is in, so is every frame
    // taken on this connection before it.
    while (!send(kLastSN)) std::this_thread::yield();
    const bool bArrived = Eventually([&] { return bLastArrived.load(); });
    // No frame reaches the observer once the readers are gone: it uses this test's locals.
    m_session.Stop();
    m_gateway.CloseConnections();
    ASSERT_TRUE(bArrived);

    EXPECT_EQ(m_gateway.ProtocolErrors(), 0u);
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_TRUE(damaged.empty()) << "damaged, first SN " << damaged.front();
    EXPECT_TRUE(misplaced.empty()) << "out of order or twice, first SN " << misplaced.front();
    EXPECT_EQ(next.size(), size_t(kSenders));
}
