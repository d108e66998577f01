// The receive side of the gateway stream: bytes arrive in reads of any size, whole frames are
// cut out and routed. Every frame routed must be exactly the one the simulator's decoder finds
// in the same bytes, and the stream is judged invalid where the decoder finds it so (at the
// latest once the bytes of the frame it rejects have arrived).
#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <string>
#include <vector>

#include "FuzzSetup.h"
#include "gateway/SimFrame.h"
#include "session/FrameDrain.h"

namespace {

struct SRouted {
    std::vector<SPacket> packets;
    std::vector<std::string> payloads;
};

void Record(void *context, const SPacket &packet, const uint8_t *payload, uint32_t length) {
    SRouted &routed = *static_cast<SRouted *>(context);
    routed.packets.push_back(packet);
    routed.payloads.emplace_back(reinterpret_cast<const char *>(payload), length);
}

void CheckSame(const SPacket &packet, const std::string &payload, const SimFrame &frame) {
    FUZZ_CHECK(packet.ver == frame.ver && packet.len == frame.len && packet.sn == frame.sn);
    FUZZ_CHECK(packet.sid == frame.sid && packet.id == frame.id && packet.check == frame.check);
    FUZZ_CHECK(packet.bHasExt == !frame.ext.empty());
    if (packet.bHasExt)
        FUZZ_CHECK(frame.ext == std::string(reinterpret_cast<const char *>(packet.ext),
                                            PACKET_EXT_SIZE));
    FUZZ_CHECK(payload == frame.payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    CNetBuffer buffer;
    std::atomic<bool> stop{false};
    CSimFrameDecoder decoder;
    std::vector<SimFrame> expected;
    SRouted routed;
    bool bLibraryBroken = false, bDecoderBroken = false;

    while (input.remaining_bytes() > 0 && !bLibraryBroken) {
        // One socket read: its size from the input's end, its bytes from the front.
        const size_t readSize = input.ConsumeIntegralInRange<size_t>(1, 20480);
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(readSize);
        if (bytes.empty()) break;
        FUZZ_CHECK(buffer.Append(bytes.data(), uint32_t(bytes.size())));
        bLibraryBroken = !DrainFrames(buffer, stop, &Record, &routed);
        if (!bDecoderBroken)
            bDecoderBroken = !decoder.Feed(reinterpret_cast<const char *>(bytes.data()),
                                           bytes.size(), expected);
    }

    FUZZ_CHECK(routed.packets.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        CheckSame(routed.packets[i], routed.payloads[i], expected[i]);
    if (bLibraryBroken) {
        FUZZ_CHECK(bDecoderBroken);
        FUZZ_CHECK(buffer.Readable() == 0);  // an invalid stream keeps none of its bytes
    } else if (bDecoderBroken) {
        // The decoder rejects a length shorter than its extension at once; the library waits
        // for the frame's bytes first, and must still be waiting.
        SPacket packet;
        ClearPacket(packet);
        FUZZ_CHECK(ParsePacket(buffer.ReadPtr(), buffer.Readable(), packet) == -2);
    } else {
        // What is left is less than a whole frame.
        SPacket packet;
        ClearPacket(packet);
        const int32_t result = ParsePacket(buffer.ReadPtr(), buffer.Readable(), packet);
        FUZZ_CHECK(result == 0 || result == -2);
    }
    return 0;
}
