/*
 * Loops over the received bytes, parsing one frame at a time, passing it to the sink and then
 * consuming it. The loop's result tells the caller whether to keep the connection, and the buffer
 * is trimmed either way.
 */
#include "session/FrameDrain.h"

#include "support/Log.h"

namespace {

// Storage the receive buffer keeps between frames; a larger frame's is given back once it is
// consumed.
const uint32_t kKeptCapacity = 256 * 1024;

bool RouteWholeFrames(CNetBuffer &buffer, const std::atomic<bool> &stop, FrameSink sink,
                      void *context) {
    for (;;) {
        const uint8_t *data = buffer.ReadPtr();
        const uint32_t count = buffer.Readable();
        if (count == 0) {
            DebugLog("Buffer error, no data size when read!");
            LogBoth(LOG_ERROR, "Buffer error , no data size when read!");
            return false;
        }
        SPacket packet;
        ClearPacket(packet);
        const int32_t result = ParsePacket(data, count, packet);
        if (result == -1) {
            buffer.ConsumeAll();
            return false;
        }
        // Zero or another negative result leaves the bytes in place for a later call.
        if (result <= 0) return true;

        sink(context, packet, packet.pPayload, packet.nPayloadLen);
        const uint32_t len = uint32_t(result);
        // A bad following header is only logged here; the next pass parses it and decides.
        if (count - len >= PACKET_HEADER_SIZE && !HeaderCheckHolds(data + len))
            LogBoth(LOG_ERROR, "Data Length Exception!");
        // Consumed after the sink returns, because the sink may still be reading the payload.
        buffer.Consume(len);

        if (buffer.Readable() < PACKET_HEADER_SIZE || stop.load()) return true;
    }
}

}  // namespace

bool DrainFrames(CNetBuffer &buffer, const std::atomic<bool> &stop, FrameSink sink, void *context) {
    const bool bKeep = RouteWholeFrames(buffer, stop, sink, context);
    buffer.Trim(kKeptCapacity);
    return bKeep;
}
