/*
 * Turns an SPacket into the bytes of a frame and back. BuildPacket writes six header words, the
 * extension if there is one, and the payload into a block the caller can pass in again for the
 * next frame. ParsePacket reads the same layout, but tests the check word, the size limit and the
 * completeness of the frame before it locates the payload. It copies the extension but not the
 * payload, so a parsed packet is usable only while the bytes it came from stay in place.
 */
#include "session/Packet.h"

#include <cstring>
#include <new>
#include <sstream>

#include "support/Log.h"

namespace {

// Header words travel little-endian whatever the host's byte order.
void PutWord(uint8_t *at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t GetWord(const uint8_t *at) {
    // Each byte is widened to unsigned before the shift; as a promoted signed int, a top byte of
    // 0x80 or more would not fit after a shift by 24.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

std::string HeaderValues(const SPacket &packet) {
    std::ostringstream os;
    os << packet.check << "," << packet.len << " sid=" << packet.sid << ",sn=" << packet.sn
       << ", id=" << packet.id << ", ver=" << packet.ver;
    return os.str();
}

}  // namespace

void ClearPacket(SPacket &packet) { memset(&packet, 0, sizeof packet); }

// The block is sized from len alone, while the copies follow bHasExt and nPayloadLen, so the
// caller must make them agree: 24 + 32 + 100 = 156 for a payload of 100 with extension. The ver
// and check words are written as given, so PACKET_VER_EXT must be set in ver for ParsePacket to
// find the extension.
bool BuildPacket(const SPacket &packet, std::unique_ptr<uint8_t[]> &block, uint32_t &blockSize) {
    if (packet.len == 0) return false;
    if (!block || blockSize < packet.len) {
        block.reset(new (std::nothrow) uint8_t[packet.len]);
        if (!block) {
            blockSize = 0;
            return false;
        }
        blockSize = packet.len;
    }
    uint8_t *at = block.get();
    const uint32_t words[] = {packet.ver, packet.len, packet.sn,
                              packet.sid, packet.id,  packet.check};
    for (uint32_t word : words) {
        PutWord(at, word);
        at += 4;
    }
    if (packet.bHasExt) {
        memcpy(at, packet.ext, PACKET_EXT_SIZE);
        at += PACKET_EXT_SIZE;
    }
    if (packet.nPayloadLen) memcpy(at, packet.pPayload, packet.nPayloadLen);
    return true;
}

// The check word is the bitwise complement of len: a len of 0x64 goes with 0xFFFFFF9B.
bool HeaderCheckHolds(const uint8_t *data) { return GetWord(data + 20) == ~GetWord(data + 4); }

int32_t ParsePacket(const uint8_t *data, uint32_t available, SPacket &packet) {
    if (!data || available < PACKET_HEADER_SIZE) return 0;
    packet.ver = GetWord(data);
    packet.len = GetWord(data + 4);
    packet.sn = GetWord(data + 8);
    packet.sid = GetWord(data + 12);
    packet.id = GetWord(data + 16);
    packet.check = GetWord(data + 20);

    if (packet.check != ~packet.len) {
        LogBoth(LOG_ERROR, "packet check failed! check,len=" + HeaderValues(packet));
        return -1;
    }
    if (packet.len > PACKET_MAX_LEN) {
        LogBoth(LOG_ERROR, "data length > 1024*1024*100,check,len=" + HeaderValues(packet));
        return -1;
    }
    // Comes after the limit test, so a frame announcing an excessive length is refused at once
    // instead of being waited for.
    if (available < packet.len) {
        DebugLog("data length not enough ", available, "<", packet.len);
        return -2;
    }
    const bool hasExt = (packet.ver & PACKET_VER_EXT) != 0;
    const uint32_t headerSize = PACKET_HEADER_SIZE + (hasExt ? PACKET_EXT_SIZE : 0);
    // Checked before the extension is read: a short frame must not lend bytes of the next one.
    if (packet.len <= headerSize) {
        LogBoth(LOG_ERROR, "data length error!");
        return -1;
    }
    if (hasExt) {
        memcpy(packet.ext, data + PACKET_HEADER_SIZE, PACKET_EXT_SIZE);
        // Set here but not cleared for a frame without extension, so a reused packet needs
        // ClearPacket first.
        packet.bHasExt = true;
    }
    packet.pPayload = data + headerSize;
    packet.nPayloadLen = packet.len - headerSize;
    return int32_t(packet.len);
}
