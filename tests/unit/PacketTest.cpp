/*
 * Pins the byte layout of a packet in both directions: BuildPacket turns the struct into a block
 * and ParsePacket reads such bytes back. Parsing returns the full frame length when the frame is
 * complete, 0 while fewer than 24 bytes are there, -2 while the rest is still short and -1 for a
 * frame that can't be right. The parsed payload pointer refers to the caller's bytes, so these
 * have to outlive the packet.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "session/Packet.h"

namespace {

// Writes the low byte first whatever the host's byte order; the string must already reach to at +
// 4.
void PutWord(std::string &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(uint8_t(value >> (8 * i)));
}

// A header with the given words; `check` defaults to the complement of `len`.
std::string Header(uint32_t ver, uint32_t len, uint32_t sn = 7) {
    // The words at 12 and 16 stay zero, which is why the expected log lines show sid=0 and id=0.
    std::string bytes(24, '\0');
    PutWord(bytes, 0, ver);
    PutWord(bytes, 4, len);
    PutWord(bytes, 8, sn);
    PutWord(bytes, 20, ~len);
    return bytes;
}

// The payload goes in as given, with no NUL added, so a frame around "{}" is 26 bytes here.
std::string Frame(const std::string &payload, uint32_t sn = 7) {
    return Header(16, uint32_t(24 + payload.size()), sn) + payload;
}

int32_t Parse(const std::string &bytes, SPacket &packet) {
    ClearPacket(packet);
    return ParsePacket(reinterpret_cast<const uint8_t *>(bytes.data()), uint32_t(bytes.size()),
                       packet);
}

}  // namespace

TEST(Packet, BuildWritesLittleEndianHeaderExtensionAndPayload) {
    const char payload[] = "{\"module\":\"cmanm\"}";
    SPacket packet;
    ClearPacket(packet);
    packet.ver = PACKET_VERSION | PACKET_VER_EXT;
    // 24 header bytes, 32 of extension and 19 of payload with its closing NUL make 75.
    packet.len = 24 + 32 + sizeof payload;
    packet.sn = 0x01020304;
    packet.sid = 9;
    packet.id = MakeServerId(SVRTYPE_CG, 0x2345);
    packet.check = ~packet.len;
    packet.bHasExt = true;
    memcpy(packet.ext, "extension", 9);
    packet.pPayload = reinterpret_cast<const uint8_t *>(payload);
    packet.nPayloadLen = sizeof payload;

    std::unique_ptr<uint8_t[]> block;
    uint32_t size = 0;
    ASSERT_TRUE(BuildPacket(packet, block, size));
    ASSERT_EQ(size, packet.len);
    const uint8_t *at = block.get();
    EXPECT_EQ(std::vector<uint8_t>(at + 8, at + 12), (std::vector<uint8_t>{4, 3, 2, 1}));
    // This is 0x63672345 with the low byte first; its lower half is the number given to
    // MakeServerId.
    EXPECT_EQ(std::vector<uint8_t>(at + 16, at + 20),
              (std::vector<uint8_t>{0x45, 0x23, 0x67, 0x63}));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(at + 24)), "extension");
    // Only nine bytes were copied into the field, so this relies on ClearPacket having zeroed the
    // rest.
    EXPECT_EQ(at[24 + 9], 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(at + 56), payload);

    SPacket parsed;
    ClearPacket(parsed);
    ASSERT_EQ(ParsePacket(at, size, parsed), int32_t(packet.len));
    EXPECT_TRUE(parsed.bHasExt);
    EXPECT_EQ(parsed.sn, packet.sn);
    EXPECT_EQ(parsed.id, 0x63672345u);
    EXPECT_EQ(parsed.nPayloadLen, sizeof payload);
    EXPECT_EQ(parsed.pPayload, at + 56);  // points into the bytes, no copy

    // A block that is large enough is reused.
    uint8_t *first = block.get();
    // Now 74 bytes are needed and the block from the first call holds 75.
    packet.len -= 1;
    packet.nPayloadLen -= 1;
    ASSERT_TRUE(BuildPacket(packet, block, size));
    EXPECT_EQ(block.get(), first);

    packet.len = 0;
    EXPECT_FALSE(BuildPacket(packet, block, size));
}

TEST(Packet, ParseResultsAndTheirLogLines) {
    // The "data length error!" cases bring at least as many bytes as they state, so the length
    // itself is at fault: 56 with the extension flag is header and extension only, one short of
    // the smallest valid 57. Of the two large lengths, 104857600 only waits for more bytes, while
    // one more is refused from the header alone.
    struct Case {
        const char *name;
        std::string bytes;
        int32_t result;
        const char *line;  // expected debug line, null for none
    } cases[] = {
        {"nothing", "", 0, nullptr},
        {"23 bytes", Frame("{}").substr(0, 23), 0, nullptr},
        {"smallest frame", Frame(std::string(1, '\0')), 25, nullptr},
        {"incomplete", Frame("{\"a\":1}").substr(0, 28), -2, "data length not enough 28<31"},
        {"bad check", Header(16, 30).replace(20, 1, 1, '\x01') + "123456", -1,
         "packet check failed! check,len=4294967041,30 sid=0,sn=7, id=0, ver=16"},
        {"len 104857601", Header(16, 104857601), -1,
         "data length > 1024*1024*100,check,len=4190109694,104857601 sid=0,sn=7, id=0, ver=16"},
        {"len 104857600 header only so far", Header(16, 104857600), -2, "data length not enough"},
        {"header only", Header(16, 24), -1, "data length error!"},
        {"len below 24", Header(16, 10) + "x", -1, "data length error!"},
        {"extension without payload", Header(16 | PACKET_VER_EXT, 56) + std::string(32, 'e'), -1,
         "data length error!"},
        {"extension longer than len", Header(16 | PACKET_VER_EXT, 40) + std::string(40, 'e'), -1,
         "data length error!"},
    };
    for (const Case &c : cases) {
        DebugCapture capture;
        SPacket packet;
        EXPECT_EQ(Parse(c.bytes, packet), c.result) << c.name;
        if (c.line) {
            EXPECT_TRUE(capture.Contains(c.line)) << c.name;
        } else {
            EXPECT_TRUE(capture.Lines().empty()) << c.name;
        }
    }
}

TEST(Packet, FrameOfTheLargestLengthIsAccepted) {
    std::string bytes = Header(16, PACKET_MAX_LEN);
    // The limit covers the header too, which leaves 104857576 bytes for the payload.
    bytes.resize(PACKET_MAX_LEN, 'p');
    SPacket packet;
    EXPECT_EQ(Parse(bytes, packet), int32_t(PACKET_MAX_LEN));
    EXPECT_EQ(packet.nPayloadLen, PACKET_MAX_LEN - 24);
}
