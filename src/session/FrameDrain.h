// Cuts whole frames out of the received bytes and hands each on.
#pragma once

#include <atomic>
#include <cstdint>

#include "session/NetBuffer.h"
#include "session/Packet.h"

// Called for each whole frame; the payload is valid only during the call.
typedef void (*FrameSink)(void *context, const SPacket &packet, const uint8_t *payload,
                          uint32_t length);

// Routes every whole frame at the front of `buffer`, in order, and consumes it. True to keep
// the connection (a partial frame waits for more bytes), false when the stream is invalid
// (its bytes are dropped) or the buffer holds nothing. Storage that a large frame needed is
// given back once the frames are consumed.
bool DrainFrames(CNetBuffer &buffer, const std::atomic<bool> &stop, FrameSink sink, void *context);
