// SendPacket from several application threads while the connect thread writes to the
// simulator's gateway.
#include <string>

#include <benchmark/benchmark.h>

#include "gateway/SimGateway.h"
#include "session/Tarvo.h"
#include "tarvo/TarvoLib.h"

namespace {

// One connected session for the whole run.
struct SConnectedSession {
    // Members are destroyed in reverse order, so the session goes first, while the gateway it is
    // connected to still exists.
    CSimGateway gateway;
    CTarvo session;
    bool bReady = false;

    SConnectedSession() {
        gateway.SetRecording(false);
        if (!gateway.Start()) return;
        session.SetGateAddress("127.0.0.1", gateway.Port());
        session.Start();
        // Up to 10000 checks with a 1 ms sleep between them, so about ten seconds or a little more
        // before giving up. The loop also ends when the checks run out, which is why the state is
        // read again below.
        for (int i = 0; i < 10000 && session.GetState() != STATE_CONNECTED; ++i) SleepMs(1);
        bReady = session.GetState() == STATE_CONNECTED;
    }
};

SConnectedSession &Connected() {
    // The first benchmark thread to arrive runs the constructor and the others wait for it to
    // finish. A failed connection is kept too: later runs see bReady false and skip without trying
    // again.
    static SConnectedSession connected;
    return connected;
}

const std::string kMessage =
    "{\"module\":\"alarmpub\",\"operation\":\"regalarm\",\"parameter\":{\"groupid\":[1,2,3],"
    "\"terid\":[\"0011AA\",\"0011AB\",\"0011AC\"],\"alarmtype\":[1,2,3,4,5,6,7,8]}}\n";

void BM_SendPacket(benchmark::State &state) {
    SConnectedSession &connected = Connected();
    if (!connected.bReady) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    // Thread 0 alone reads the frame count, because the gateway's figure covers the frames of all
    // threads together.
    const size_t before = state.thread_index() == 0 ? connected.gateway.FrameCount() : 0;
    uint32_t sn = 1;
    int64_t refused = 0;
    for (auto _ : state) {
        // The comparison adds 1 for a refused packet, so a refusal is counted and the loop goes
        // on. The extra byte is the text's terminating zero.
        refused += connected.session.SendPacket(sn++, SVRTYPE_AS, 0, kMessage.c_str(),
                                                uint32_t(kMessage.size() + 1)) != RC_OK;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(kMessage.size() + 1 + PACKET_HEADER_SIZE));
    state.counters["refused"] =
        benchmark::Counter(double(refused), benchmark::Counter::kAvgThreads);
    // The difference is taken without waiting for frames still on their way, so it can be lower
    // than the number of accepted packets.
    if (state.thread_index() == 0)
        state.counters["delivered_meanwhile"] = double(connected.gateway.FrameCount() - before);
}
BENCHMARK(BM_SendPacket)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace
