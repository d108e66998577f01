// Control lines that make the simulator's gateway misbehave on purpose.
#pragma once

#include "SimControl.h"
#include "SimGateway.h"

// Bytes that "garbage" sends at most, offsets that "split" takes at most, and its largest
// offset: enough to cut any frame the library sends, small enough that no line can hold the
// simulator for long or fill its memory.
const int64_t kSimMaxGarbage = 1 << 20;
const size_t kSimMaxSplits = 64;
const int64_t kSimMaxSplitOffset = 1 << 24;

// push, badcheck, oversize, headeronly, garbage, split, reading, close, reply, frames.
void AddGatewayControlLines(CSimControl &control, CSimGateway &gateway);
