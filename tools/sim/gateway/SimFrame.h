// The gateway frame as the simulator writes and reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimFrame {
    uint32_t ver = 0;
    uint32_t len = 0;
    uint32_t sn = 0;
    uint32_t sid = 0;
    uint32_t id = 0;
    uint32_t check = 0;
    std::string ext;      // the 32 extension bytes, empty without the extension bit
    std::string payload;  // everything behind the header (and extension), zero included
    std::string raw;      // the frame's bytes as they travelled
    size_t connection = 0;  // index of the connection it arrived on (0 = first)

    // The payload up to its first zero.
    std::string Text() const;
    uint16_t ServerType() const { return uint16_t(id >> 16); }
};

const uint32_t SIM_HEADER_SIZE = 24;
const uint32_t SIM_EXT_SIZE = 32;
const uint32_t SIM_VER_EXT = 0x00010000;
const uint32_t SIM_MAX_FRAME = 100u * 1024u * 1024u;

// A sound frame carrying `text` and its terminating zero.
std::string SimEncodeFrame(uint32_t sn, uint32_t id, const std::string &text);
// A header with exactly these words (check included), nothing behind it.
std::string SimHeader(uint32_t ver, uint32_t len, uint32_t sn, uint32_t sid, uint32_t id,
                      uint32_t check);
// Misbehaving frames.
std::string SimBadCheckFrame(const std::string &text);
std::string SimOversizedHeader(uint32_t len);
std::string SimHeaderOnlyFrame();
std::string SimGarbage(size_t size);

// Cuts frames out of a byte stream.
class CSimFrameDecoder {
public:
    // Appends the bytes and moves every whole frame to `frames`; false once the stream is
    // invalid (bad check, a length outside 25 .. 100 MiB, or one shorter than its extension).
    bool Feed(const char *data, size_t size, std::vector<SimFrame> &frames);

private:
    std::string m_pending;
    bool m_bBroken = false;
};
