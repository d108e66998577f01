// The time of a TLS connection's connect and handshake against a bare TCP connect.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchReport.h"
#include "BenchStats.h"
#include "FloorPeers.h"
#include "TlsFront.h"

namespace {

void BM_TlsHandshake(benchmark::State &state) {
    CBenchCertificates certs;
    // It is declared before the front and so destroyed after it: the port that the front relays to
    // outlives the front.
    CSizedEchoPeer echo(1, 1);
    CTlsFront front(certs.Server(), echo.Port());
    std::vector<double> handshakes, connects;
    for (auto _ : state) {
        BenchClock::time_point start = BenchClock::now();
        {
            CPlainClient tcp(echo.Port());
            if (!tcp.Connected()) {
                state.SkipWithError("no TCP connection to the echo peer");
                return;
            }
            // The figure is taken inside the block, before the client's destructor runs, so
            // closing the plain connection counts in neither series.
            connects.push_back(MicrosSince(start));
        }
        // The second span covers the whole constructor of the TLS client, from its start until it
        // reports a connection, and not only the exchange of handshake messages.
        start = BenchClock::now();
        CTlsClient client(front.Port(), certs.CaFile());
        if (!client.Connected()) {
            state.SkipWithError("no TLS connection to the front");
            return;
        }
        handshakes.push_back(MicrosSince(start));
    }
    const double p50 = Percentile(handshakes, 0.50);
    state.counters["p50_us"] = p50;
    ReportFigure({"TLS connect and handshake p50", p50, "us", "bare TCP connect p50",
                  Percentile(connects, 0.50)});
}
BENCHMARK(BM_TlsHandshake)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
