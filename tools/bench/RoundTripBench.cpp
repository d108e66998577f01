// A blocking "getlastgps" against its floors, one sample of each per turn: a bare TCP round
// trip of the same frame sizes, and a plain client sending the library's own frame to the
// same simulator; and the same request over TLS against a bare TLS round trip.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"
#include "FloorPeers.h"
#include "TlsFront.h"

namespace {

// Times three kinds of exchange in turn within each iteration: a bare TCP echo, a plain client
// replaying the library's frame, and the library's blocking command. One untimed exchange comes
// first, because its answer gives the size the echo peer must send back. Each kind collects its
// own samples, and the percentiles are reported against the floors with a limit on their ratio.
void ReportRatio(const std::string &name, double value, const std::string &floorName,
                 double floor, double limit) {
    ReportFigure({name, value, "us", floorName, floor, EBenchTarget::RatioAtMost, limit});
}

// The frame the library sends for the blocking request and the simulator's answer to it, as
// a plain client of a simulator of its own gets it; false when either is missing.
bool LearnExchange(CBenchSession &session, SBenchSimulator &plainSim, CPlainClient &plain,
                   std::string &request, std::string &answer) {
    request = session.Ready() ? session.FrameOf(kBlockingLastGps) : "";
    uint32_t sn = 0;
    return !request.empty() && plainSim.bStarted && plain.Send(request) &&
           plain.ReadFrame(sn, &answer);
}

// One floor trip: the request out, the answer's size back; its time added to `times`.
template <class Client>
bool TimeTrip(Client &client, const std::string &request, size_t answerSize,
              std::vector<double> &times) {
    const BenchClock::time_point start = BenchClock::now();
    if (!client.Send(request) || !client.ReadBytes(answerSize)) return false;
    times.push_back(MicrosSince(start));
    return true;
}

// One blocking request through the library; its time added to `times`.
bool TimeLibraryCall(std::vector<double> &times) {
    char out[4096];
    const BenchClock::time_point start = BenchClock::now();
    if (RunCommand(kBlockingLastGps, nullptr, out, sizeof out) != RC_OK) return false;
    times.push_back(MicrosSince(start));
    return true;
}

void BM_BlockingRoundTrip(benchmark::State &state) {
    CBenchSession session;
    SBenchSimulator plainSim;
    CPlainClient plain(plainSim.gateway.Port());
    std::string request, answer;
    if (!LearnExchange(session, plainSim, plain, request, answer)) {
        state.SkipWithError("no session or no answer at the simulator");
        return;
    }
    CSizedEchoPeer echo(request.size(), answer.size());
    CPlainClient bare(echo.Port());
    std::vector<double> library, direct, tcp;
    uint32_t sn = 0;
    for (auto _ : state) {
        if (!TimeTrip(bare, request, answer.size(), tcp)) {
            state.SkipWithError("echo peer gone");
            return;
        }
        const BenchClock::time_point start = BenchClock::now();
        if (!plain.Send(WithSn(request, ++sn)) || !plain.ReadFrame(sn)) {
            state.SkipWithError("plain client lost the simulator");
            return;
        }
        direct.push_back(MicrosSince(start));
        if (!TimeLibraryCall(library)) {
            state.SkipWithError("getlastgps failed");
            return;
        }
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
    ReportRatio("blocking getlastgps p50 (vs plain client)", p50, "plain client p50", plain50, 1.3);
    ReportRatio("blocking getlastgps p99", p99, "bare TCP p99", tcp99, 2.0);
    ReportFigure(
        {"plain client p50 (the simulator's share)", plain50, "us", "bare TCP p50", tcp50});
}
BENCHMARK(BM_BlockingRoundTrip)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same over TLS, against a bare TLS round trip of the same frame sizes; both go through
// the same kind of TLS front, so its share is in both.
void BM_BlockingRoundTripTls(benchmark::State &state) {
    CBenchCertificates certs;
    CBenchSession session(nullptr, 0, &certs);
    SBenchSimulator plainSim;
    CPlainClient plain(plainSim.gateway.Port());
    std::string request, answer;
    if (!LearnExchange(session, plainSim, plain, request, answer)) {
        state.SkipWithError("no session over TLS or no answer at the simulator");
        return;
    }
    CSizedEchoPeer echo(request.size(), answer.size());
    CTlsFront echoFront(certs.Server(), echo.Port());
    CTlsClient bare(echoFront.Port(), certs.CaFile());
    std::vector<double> library, tls;
    for (auto _ : state) {
        if (!TimeTrip(bare, request, answer.size(), tls)) {
            state.SkipWithError("no TLS round trip through the echo front");
            return;
        }
        if (!TimeLibraryCall(library)) {
            state.SkipWithError("getlastgps over TLS failed");
            return;
        }
    }
    const double p50 = Percentile(library, 0.50), p99 = Percentile(library, 0.99);
    const double tls50 = Percentile(tls, 0.50), tls99 = Percentile(tls, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["tls_p50_us"] = tls50;
    ReportRatio("blocking getlastgps over TLS p50", p50, "bare TLS p50", tls50, 1.3);
    ReportFigure({"blocking getlastgps over TLS p99", p99, "us", "bare TLS p99", tls99});
}
BENCHMARK(BM_BlockingRoundTripTls)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
