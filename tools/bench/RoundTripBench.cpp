// A blocking "getlastgps" against its floors, one sample of each per turn: a bare TCP round
// trip of the same frame sizes, and a plain client sending the library's own frame to the
// same simulator.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"
#include "FloorPeers.h"

namespace {

// Times three kinds of exchange in turn within each iteration: a bare TCP echo, a plain client
// replaying the library's frame, and the library's blocking command. One untimed exchange comes
// first, because its answer gives the size the echo peer must send back. Each kind collects its
// own samples, and the percentiles are reported against the floors with a limit on their ratio.
void ReportRatio(const std::string &name, double value, const std::string &floorName,
                 double floor, double limit) {
    ReportFigure({name, value, "us", floorName, floor, EBenchTarget::RatioAtMost, limit});
}

void BM_BlockingRoundTrip(benchmark::State &state) {
    CBenchSession session;
    const std::string request = session.Ready() ? session.FrameOf(kBlockingLastGps) : "";
    SBenchSimulator plainSim;
    CPlainClient plain(plainSim.gateway.Port());
    uint32_t sn = 0;
    std::string answer;
    // ReadFrame stores the answer's sequence number in sn, and the loop numbers its next request
    // one higher.
    if (request.empty() || !plain.Send(request) || !plain.ReadFrame(sn, &answer)) {
        state.SkipWithError("no session or no answer at the simulator");
        return;
    }
    CSizedEchoPeer echo(request.size(), answer.size());
    CPlainClient bare(echo.Port());
    std::vector<double> library, direct, tcp;
    char out[4096];
    // Taking one sample of each per turn spreads any drift in the machine's load over all three
    // series.
    for (auto _ : state) {
        BenchClock::time_point start = BenchClock::now();
        if (!bare.Send(request) || !bare.ReadBytes(answer.size())) {
            state.SkipWithError("echo peer gone");
            return;
        }
        tcp.push_back(MicrosSince(start));
        // The clock restarts before each exchange, so a sample holds only its own round trip.
        start = BenchClock::now();
        if (!plain.Send(WithSn(request, ++sn)) || !plain.ReadFrame(sn)) {
            state.SkipWithError("plain client lost the simulator");
            return;
        }
        direct.push_back(MicrosSince(start));
        start = BenchClock::now();
        if (RunCommand(kBlockingLastGps, nullptr, out, sizeof out) != RC_OK) {
            state.SkipWithError("getlastgps failed");
            return;
        }
        library.push_back(MicrosSince(start));
    }
    const double p50 = Percentile(library, 0.50), p99 = Percentile(library, 0.99);
    const double plain50 = Percentile(direct, 0.50);
    const double tcp50 = Percentile(tcp, 0.50), tcp99 = Percentile(tcp, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["tcp_p50_us"] = tcp50;
    state.counters["request_bytes"] = double(request.size());
    state.counters["answer_bytes"] = double(answer.size());
    ReportRatio("blocking getlastgps p50", p50, "bare TCP p50", tcp50, 2.0);
    // With a plain client median of 100 us, a ratio of 1.3 allows the library 130 us.
    ReportRatio("blocking getlastgps p50 (vs plain client)", p50, "plain client p50", plain50, 1.3);
    ReportRatio("blocking getlastgps p99", p99, "bare TCP p99", tcp99, 2.0);
    // Reported without a limit, as background to the ratios above.
    ReportFigure(
        {"plain client p50 (the simulator's share)", plain50, "us", "bare TCP p50", tcp50});
}
// With 3000 samples, about 30 lie above the 99th percentile; far fewer iterations would leave p99
// to a handful of outliers.
BENCHMARK(BM_BlockingRoundTrip)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
