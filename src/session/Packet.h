// The gateway frame: a 24-byte little-endian header, an optional 32-byte extension and a
// payload (a JSON text and its terminating zero).
#pragma once

#include <cstdint>
#include <memory>

// Server types of the header's id word, two letters with the first in the high byte.
const uint16_t SVRTYPE_CG = 0x6367;  // "cmanm" and "storm"
const uint16_t SVRTYPE_AS = 0x6173;  // "alarmpub" and "ap"
const uint16_t SVRTYPE_OS = 0x6F73;  // "ols"

const uint32_t PACKET_HEADER_SIZE = 24;
const uint32_t PACKET_EXT_SIZE = 32;
const uint32_t PACKET_VERSION = 16;
const uint32_t PACKET_VER_EXT = 0x00010000;
// Longest frame, header included.
const uint32_t PACKET_MAX_LEN = 100u * 1024u * 1024u;

// One frame's header and where its payload lies; owns nothing.
struct SPacket {
    uint32_t ver;
    uint32_t len;
    uint32_t sn;
    uint32_t sid;
    uint32_t id;
    uint32_t check;
    const uint8_t *pPayload;
    uint32_t nPayloadLen;
    bool bHasExt;
    bool bSealed;
    uint8_t ext[PACKET_EXT_SIZE];
};

// Zeroes every field.
void ClearPacket(SPacket &packet);
// (type << 16) | number, the header's id word.
inline uint32_t MakeServerId(uint16_t type, uint16_t number) {
    return (uint32_t(type) << 16) | number;
}

// Writes the frame into `block`: reused when `blockSize` holds at least `len` bytes, otherwise
// replaced by a new block of exactly `len` bytes (and `blockSize` updated). False when `len`
// is 0 or the block cannot be allocated.
bool BuildPacket(const SPacket &packet, std::unique_ptr<uint8_t[]> &block, uint32_t &blockSize);

// Looks at the first `available` bytes: the frame's `len` when a whole valid frame lies there
// (`packet` then points into `data`), 0 when fewer than a header's bytes are there, -2 when the
// frame is not complete yet, -1 when it is invalid.
int32_t ParsePacket(const uint8_t *data, uint32_t available, SPacket &packet);

// True when the header at `data` (at least PACKET_HEADER_SIZE bytes) has a sound check word.
bool HeaderCheckHolds(const uint8_t *data);
