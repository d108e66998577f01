/*
 * Builds gateway frames, both sound and deliberately faulty, and cuts received bytes back into
 * frames. A header is six 32-bit words, lowest byte first; its length covers the whole frame and
 * its check is the complement of that length. The decoder keeps incomplete bytes between calls, so
 * each stream needs its own decoder and its bytes in order.
 */
#include "SimFrame.h"

#include <cstring>

namespace {

void AppendWord(std::string &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += char(uint8_t(value >> shift));
}

uint32_t WordAt(const std::string &bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[offset + size_t(i)]);
    return value;
}

}  // namespace

std::string SimFrame::Text() const { return std::string(payload.c_str()); }

std::string SimHeader(uint32_t ver, uint32_t len, uint32_t sn, uint32_t sid, uint32_t id,
                      uint32_t check) {
    std::string out;
    for (uint32_t word : {ver, len, sn, sid, id, check}) AppendWord(out, word);
    return out;
}

std::string SimEncodeFrame(uint32_t sn, uint32_t id, const std::string &text) {
    // The length counts header, text and closing zero: three characters give 24 + 3 + 1 = 28, with
    // check ~28 = 0xFFFFFFE3.
    const uint32_t len = uint32_t(SIM_HEADER_SIZE + text.size() + 1);
    std::string out = SimHeader(16, len, sn, 0, id, ~len);
    out += text;
    out += '\0';
    return out;
}

std::string SimBadCheckFrame(const std::string &text) {
    std::string out = SimEncodeFrame(0, 0, text);
    // Byte 20 is the lowest byte of the check word, so this one bit breaks its match with the
    // length.
    out[20] = char(out[20] ^ 1);
    return out;
}

std::string SimOversizedHeader(uint32_t len) { return SimHeader(16, len, 0, 0, 0, ~len); }

std::string SimHeaderOnlyFrame() {
    return SimHeader(16, SIM_HEADER_SIZE, 0, 0, 0, ~SIM_HEADER_SIZE);
}

std::string SimGarbage(size_t size) {
    std::string out;
    // The fixed start state makes each call yield the same bytes.
    uint32_t state = 0x2545F491u;
    while (out.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out += char(state);
    }
    return out;
}

bool CSimFrameDecoder::Feed(const char *data, size_t size, std::vector<SimFrame> &frames) {
    if (m_bBroken) return false;
    m_pending.append(data, size);
    size_t offset = 0;
    while (m_pending.size() - offset >= SIM_HEADER_SIZE) {
        SimFrame frame;
        frame.ver = WordAt(m_pending, offset);
        frame.len = WordAt(m_pending, offset + 4);
        frame.sn = WordAt(m_pending, offset + 8);
        frame.sid = WordAt(m_pending, offset + 12);
        frame.id = WordAt(m_pending, offset + 16);
        frame.check = WordAt(m_pending, offset + 20);
        const size_t head = SIM_HEADER_SIZE + ((frame.ver & SIM_VER_EXT) ? SIM_EXT_SIZE : 0);
        // At least one payload byte is required, so with the extension the smallest length is 24 +
        // 32 + 1 = 57. Frames cut earlier in this call stay in `frames`.
        if (frame.check != ~frame.len || frame.len <= head || frame.len > SIM_MAX_FRAME) {
            m_bBroken = true;
            return false;
        }
        if (m_pending.size() - offset < frame.len) break;
        frame.raw = m_pending.substr(offset, frame.len);
        if (head > SIM_HEADER_SIZE) frame.ext = frame.raw.substr(SIM_HEADER_SIZE, SIM_EXT_SIZE);
        frame.payload = frame.raw.substr(head);
        offset += frame.len;
        frames.push_back(std::move(frame));
    }
    m_pending.erase(0, offset);
    return true;
}
