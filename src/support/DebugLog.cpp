#include "support/Log.h"

#include <atomic>

#include "platform/Platform.h"
#include "support/LastObjects.h"
#include "support/Lock.h"

namespace {

struct SinkSlot : CLastObject {
    CLock lock{ELockRank::DebugSink};  // held while the sink runs, so removing a sink waits for calls in flight
    DebugSinkFn sink = nullptr;
    void *context = nullptr;
};

// Constant-initialised, so it can be read before any other object of the library exists.
std::atomic<bool> g_bSinkSet{false};

SinkSlot &Slot() {
    static SinkSlot *slot = KeepUntilUnload(new SinkSlot);
    return *slot;
}

}  // namespace

void SetDebugSink(DebugSinkFn sink, void *context) {
    SinkSlot &slot = Slot();
    CAutoLock guard(&slot.lock);
    slot.sink = sink;
    slot.context = context;
    g_bSinkSet.store(sink != nullptr, std::memory_order_release);
}

bool DebugChannelOpen() {
    return g_bSinkSet.load(std::memory_order_acquire) || plat::DebugChannelListening();
}

void DebugLogText(const std::string &message) {
    std::string line;
    line.reserve(message.size() + 10);
    line += "\nTarvo - ";
    line += message;
    line += '\n';
    if (line.size() > DEBUG_LINE_MAX) line.resize(DEBUG_LINE_MAX);

    SinkSlot &slot = Slot();
    if (g_bSinkSet.load(std::memory_order_acquire)) {
        CAutoLock guard(&slot.lock);
        if (slot.sink) {
            slot.sink(slot.context, line.c_str());
            return;
        }
    }
    plat::DebugChannelWrite(line.c_str());
}
