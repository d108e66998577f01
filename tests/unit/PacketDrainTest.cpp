/*
 * Feeds hand-built frames into a CNetBuffer in chosen slices and runs DrainFrames after each one,
 * as a reader of a connection would. The fixture passes itself as the context pointer, so the
 * static sink can record each routed frame and raise the stop flag from inside the loop. A partial
 * frame stays in the buffer until a later read completes it, while a false return means that the
 * stream can't go on.
 */
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "session/FrameDrain.h"

namespace {

// Six 32-bit words, low byte first: 16, the total length, the sequence number, two zero words and
// the complement of the length.
std::string Header(uint32_t len, uint32_t sn) {
    std::string bytes;
    for (uint32_t word : {16u, len, sn, 0u, 0u, ~len})
        for (int i = 0; i < 4; ++i) bytes += char(uint8_t(word >> (8 * i)));
    return bytes;
}

// The length counts the 24 header bytes, the text and its closing NUL, so a frame around "{}" is
// 27 bytes long.
std::string Frame(const std::string &text, uint32_t sn) {
    return Header(uint32_t(24 + text.size() + 1), sn) + text + '\0';
}

struct Routed {
    uint32_t sn;
    std::string text;
};

// Receives the frames and checks that each payload points into the buffer, not at a copy.
class DrainTest : public ::testing::Test {
protected:
    static void Sink(void *context, const SPacket &packet, const uint8_t *payload,
                     uint32_t length) {
        DrainTest *self = static_cast<DrainTest *>(context);
        EXPECT_GE(payload, self->m_buffer.Data());
        EXPECT_LE(payload + length, self->m_buffer.Data() + self->m_buffer.Capacity());
        self->m_routed.push_back(
            {packet.sn, std::string(reinterpret_cast<const char *>(payload), length)});
        // Raised during the callback, so the loop can notice it only once this frame has been
        // routed.
        if (self->m_bStopAfterFirst) self->m_stop = true;
    }

    // One read: the bytes land in the buffer, then the loop runs.
    bool Read(const std::string &bytes) {
        EXPECT_TRUE(m_buffer.Append(bytes.data(), uint32_t(bytes.size())));
        return DrainFrames(m_buffer, m_stop, &DrainTest::Sink, this);
    }

    CNetBuffer m_buffer;
    std::atomic<bool> m_stop{false};
    bool m_bStopAfterFirst = false;
    std::vector<Routed> m_routed;
};

}  // namespace

TEST_F(DrainTest, TwoFramesInOneReadRoutedInOrder) {
    ASSERT_TRUE(Read(Frame("{\"n\":1}", 1) + Frame("{\"n\":2}", 2)));
    ASSERT_EQ(m_routed.size(), 2u);
    EXPECT_EQ(m_routed[0].sn, 1u);
    EXPECT_EQ(m_routed[1].sn, 2u);
    EXPECT_EQ(m_routed[1].text, std::string("{\"n\":2}") + '\0');
    EXPECT_EQ(m_buffer.Readable(), 0u);
}

TEST_F(DrainTest, FrameOverThreeReadsRoutedOnceAfterTheLast) {
    // The frame has 39 bytes and arrives as 10, 20 and 9; after the second read 6 of its 15
    // payload bytes are there.
    const std::string frame = Frame("{\"split\":true}", 5);
    ASSERT_TRUE(Read(frame.substr(0, 10)));   // not even a header
    ASSERT_TRUE(Read(frame.substr(10, 20)));  // header, part of the payload
    EXPECT_TRUE(m_routed.empty());
    ASSERT_TRUE(Read(frame.substr(30)));
    ASSERT_EQ(m_routed.size(), 1u);
    EXPECT_EQ(m_routed[0].sn, 5u);
    EXPECT_EQ(m_buffer.Readable(), 0u);
}

TEST_F(DrainTest, LargeFrameGivesItsStorageBackOnceConsumed) {
    const std::string next = Frame("{\"n\":7}", 7);
    // The last read ends with the start of the next frame, which has to stay.
    const std::string stream = Frame(std::string(8 << 20, 'x'), 6) + next.substr(0, 30);
    const size_t kRead = 1 << 20;
    // The large frame is 8 MiB plus 25 bytes, so the ninth read is 55 bytes: its last 25 and the
    // first 30 of the next frame's 32.
    for (size_t at = 0; at < stream.size(); at += kRead)
        ASSERT_TRUE(Read(stream.substr(at, kRead)));
    ASSERT_EQ(m_routed.size(), 1u);
    // Giving the storage back must keep those 30 unread bytes, or the two still to come could not
    // complete the frame.
    EXPECT_LE(m_buffer.Capacity(), 1u << 20);
    ASSERT_TRUE(Read(next.substr(30)));
    ASSERT_EQ(m_routed.size(), 2u);
    EXPECT_EQ(m_routed[1].text, std::string("{\"n\":7}") + '\0');
}

TEST_F(DrainTest, FewerThanAHeaderLeavesTheBytesAndTheConnection) {
    ASSERT_TRUE(Read(std::string(23, 'z')));
    EXPECT_EQ(m_buffer.Readable(), 23u);
    EXPECT_TRUE(m_routed.empty());
}

TEST_F(DrainTest, InvalidFramesDropTheStream) {
    const std::string headerOnly = Header(24, 1);
    const std::string shortLen = Header(20, 1) + "{}";
    // The first has no room for a payload, the second states less than a header, and in the third
    // the last word is not the complement of the length.
    for (const std::string &bad : {headerOnly, shortLen, std::string(40, '\x7f')}) {
        CNetBuffer buffer;
        ASSERT_TRUE(buffer.Append(bad.data(), uint32_t(bad.size())));
        EXPECT_FALSE(DrainFrames(buffer, m_stop, &DrainTest::Sink, this));
        EXPECT_EQ(buffer.Readable(), 0u);
    }
    EXPECT_TRUE(m_routed.empty());
}

TEST_F(DrainTest, BadHeaderBehindAFrameIsReportedThenRejected) {
    DebugCapture capture;
    EXPECT_FALSE(Read(Frame("{}", 1) + std::string(24, '\x01')));
    ASSERT_EQ(m_routed.size(), 1u);  // the sound frame before it still counts
    EXPECT_TRUE(capture.Contains("Data Length Exception!"));
    EXPECT_TRUE(capture.Contains("packet check failed!"));
}

TEST_F(DrainTest, StopFlagEndsTheLoopAfterTheCurrentFrame) {
    m_bStopAfterFirst = true;
    ASSERT_TRUE(Read(Frame("{}", 1) + Frame("{}", 2)));
    EXPECT_EQ(m_routed.size(), 1u);
    EXPECT_EQ(m_buffer.Readable(), 27u);  // the second frame waits
}

TEST_F(DrainTest, EmptyBufferIsAnError) {
    DebugCapture capture;
    EXPECT_FALSE(DrainFrames(m_buffer, m_stop, &DrainTest::Sink, this));
    // Both lines are expected; they differ only in the space before the comma.
    EXPECT_TRUE(capture.Contains("Buffer error, no data size when read!"));
    EXPECT_TRUE(capture.Contains("Buffer error , no data size when read!"));
}
