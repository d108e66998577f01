#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "session/NetBuffer.h"

namespace {

void Fill(CNetBuffer &buffer, uint32_t n, char byte = 'x') {
    std::string bytes(n, byte);
    ASSERT_TRUE(buffer.Append(bytes.data(), n));
}

bool TailIsZero(const CNetBuffer &buffer) {
    const uint32_t end = uint32_t(buffer.ReadPtr() - buffer.Data()) + buffer.Readable();
    for (uint32_t i = end; i < buffer.Capacity(); ++i)
        if (buffer.Data()[i] != 0) return false;
    return true;
}

// A buffer of 4096 bytes whose first `consumed` bytes are read and `unread` bytes of 'b' follow.
void PartlyRead(CNetBuffer &buffer, uint32_t consumed, uint32_t unread) {
    ASSERT_TRUE(buffer.Reserve(4096));
    Fill(buffer, consumed, 'a');
    Fill(buffer, unread, 'b');
    buffer.Consume(consumed);
}

}  // namespace

TEST(NetBuffer, GrowthFigures) {
    CNetBuffer empty;
    ASSERT_TRUE(empty.Reserve(20480));
    EXPECT_EQ(empty.Capacity(), 20480u);  // exactly what was asked for

    CNetBuffer full;
    ASSERT_TRUE(full.Reserve(30000));
    ASSERT_EQ(full.Capacity(), 30000u);
    Fill(full, 29000);
    ASSERT_TRUE(full.Reserve(2000));
    EXPECT_EQ(full.Capacity(), 40000u);  // grows by a third
    EXPECT_EQ(full.Readable(), 29000u);

    CNetBuffer small;
    ASSERT_TRUE(small.Reserve(10));
    EXPECT_EQ(small.Capacity(), 4096u);  // never less than the grow step
    small.SetGrowStep(100);
    Fill(small, 4096);
    ASSERT_TRUE(small.Reserve(1));
    EXPECT_EQ(small.Capacity(), 4096u + 4096u / 3);
}

TEST(NetBuffer, CompactsOnlyWhenTheMoveCannotOverlap) {
    // 3000 consumed, 1000 unread: moved to the front instead of growing.
    CNetBuffer buffer;
    PartlyRead(buffer, 3000, 1000);
    ASSERT_TRUE(buffer.Reserve(3000));
    EXPECT_EQ(buffer.Capacity(), 4096u);
    EXPECT_EQ(buffer.ReadPtr(), buffer.Data());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer.ReadPtr()), buffer.Readable()),
              std::string(1000, 'b'));

    // 1000 consumed, 3000 unread: left in place, the buffer grows and keeps its read position.
    CNetBuffer overlap;
    PartlyRead(overlap, 1000, 3000);
    ASSERT_TRUE(overlap.Reserve(1000));
    EXPECT_GT(overlap.Capacity(), 4096u);
    EXPECT_EQ(overlap.ReadPtr() - overlap.Data(), 1000);
    EXPECT_EQ(overlap.ReadPtr()[0], 'b');
}

TEST(NetBuffer, DrainedBufferReturnsToTheFrontAndKeepsItsTailZero) {
    CNetBuffer buffer;
    Fill(buffer, 3000, 'a');
    buffer.Consume(1000);
    EXPECT_EQ(buffer.Readable(), 2000u);
    buffer.Consume(2000);
    EXPECT_EQ(buffer.Readable(), 0u);
    EXPECT_EQ(buffer.ReadPtr(), buffer.Data());

    Fill(buffer, 10, 'b');  // over bytes written before
    EXPECT_TRUE(TailIsZero(buffer));
    buffer.Consume(4);
    Fill(buffer, 3000, 'c');  // compacts: the old tail must not show behind the new end
    buffer.ConsumeAll();
    Fill(buffer, 5, 'd');
    EXPECT_TRUE(TailIsZero(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer.ReadPtr()), 5), "ddddd");

    buffer.Release();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Capacity(), 0u);
    EXPECT_EQ(buffer.Readable(), 0u);
}

TEST(NetBuffer, ConsumingMoreThanUnreadEmptiesIt) {
    CNetBuffer buffer;
    Fill(buffer, 10);
    buffer.Consume(11);
    EXPECT_EQ(buffer.Readable(), 0u);
    EXPECT_EQ(buffer.ReadPtr(), buffer.Data());
}

TEST(NetBuffer, GrowthThatCannotBeMetLeavesTheBufferUnchanged) {
    CNetBuffer buffer;
    Fill(buffer, 100, 'a');
    uint8_t *data = buffer.Data();
    EXPECT_FALSE(buffer.Reserve(UINT32_MAX));  // more than 32 bits can count
    EXPECT_EQ(buffer.Data(), data);
    EXPECT_EQ(buffer.Readable(), 100u);
}

TEST(NetBuffer, TrimGivesBackStorageBeyondWhatItKeepsOnceTheUnreadBytesFit) {
    struct Case {
        uint32_t filled, consumed, keep, capacity;
    } cases[] = {
        {100000, 100000, 8192, 0},      // nothing unread: all of it goes
        {100000, 99000, 8192, 8192},    // the unread bytes move to what is kept
        {100000, 50000, 8192, 100000},  // too many unread bytes: kept as it is
        {4096, 4000, 8192, 4096},       // small already
    };
    for (const Case &c : cases) {
        CNetBuffer buffer;
        Fill(buffer, c.consumed, 'a');
        Fill(buffer, c.filled - c.consumed, 'b');
        buffer.Consume(c.consumed);
        const uint32_t unread = buffer.Readable();
        ASSERT_TRUE(buffer.Trim(c.keep));
        EXPECT_EQ(buffer.Capacity(), c.capacity) << c.consumed;
        ASSERT_EQ(buffer.Readable(), unread);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.ReadPtr()), unread),
                  std::string(unread, 'b'));
        EXPECT_TRUE(!buffer.Data() || TailIsZero(buffer));
    }
}
