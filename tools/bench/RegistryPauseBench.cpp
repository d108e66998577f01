// Registry pairs (a handler added to the live list and taken out again, as a request and its
// "closehandle" do) while the sweep's time-out pass walks 10 000, 100 000 or 300 000 live
// handlers, beside the same pairs with no pass running: how long the sweep holds the others up. The pass
// lets the live list go between its slices, so the whole pass takes longer than any wait.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchReport.h"
#include "BenchStats.h"
#include "api/LibraryObjects.h"
#include "handlers/CreateHandler.h"
#include "handlers/HandlerRegistry.h"

namespace {

const int kPasses = 10;
const size_t kFloorPairs = 200000;
// The number of live handlers at which no pair may wait much longer than a millisecond.
const size_t kHeldToOneMs = 100000;

class CIdleHandler : public CIfHandler {
public:
    explicit CIdleHandler(uint32_t sn) : CIfHandler(sn) {}
};

// Microseconds of one pair.
double OnePair(uint32_t sn) {
    const BenchClock::time_point start = BenchClock::now();
    CIfHandler *pHandler;
    {
        CBusyGuard hold;
        pHandler = CreateHandler<CIdleHandler>(GetHandlerRegistry(), sn, hold);
    }
    GetHandlerRegistry().Remove(pHandler);
    const double micros = MicrosSince(start);
    delete pHandler;
    return micros;
}

void BM_RegistryPairsDuringSweep(benchmark::State &state) {
    const size_t live = size_t(state.range(0));
    for (size_t sn = 1; sn <= live; ++sn) {
        CBusyGuard hold;
        CreateHandler<CIdleHandler>(GetHandlerRegistry(), uint32_t(sn), hold);
    }
    std::vector<double> alone, during;
    double longestPass = 0;
    for (auto _ : state) {
        uint32_t sn = uint32_t(live) + 1;
        for (size_t i = 0; i < kFloorPairs; ++i) alone.push_back(OnePair(sn++));
        std::atomic<bool> bSweeping{true};
        std::thread sweep([&] {
            for (int pass = 0; pass < kPasses; ++pass) {
                const BenchClock::time_point start = BenchClock::now();
                GetHandlerRegistry().RunTimeoutPass();
                longestPass = std::max(longestPass, MicrosSince(start));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            bSweeping = false;
        });
        while (bSweeping) during.push_back(OnePair(sn++));
        sweep.join();
    }
    GetHandlerRegistry().StopSweep();  // deletes the live handlers
    const double aloneMax = *std::max_element(alone.begin(), alone.end());
    const double duringMax = *std::max_element(during.begin(), during.end());
    const double alone50 = Percentile(alone, 0.5), during50 = Percentile(during, 0.5);
    const double alone99 = Percentile(alone, 0.99), during99 = Percentile(during, 0.99);
    state.counters["pass_max_us"] = longestPass;
    state.counters["pair_max_us"] = duringMax;
    const std::string name = "registry pair, sweep over " + std::to_string(live) + " live";
    ReportFigure({name + ", p50", during50, "us", "pair with no sweep, p50", alone50});
    ReportFigure({name + ", p99", during99, "us", "pair with no sweep, p99", alone99});
    // The longest pair waited out the sweep's longest hold of the live list, whatever else.
    SBenchFigure longest{name + ", longest", duringMax, "us", "pair with no sweep, longest",
                         aloneMax};
    if (live == kHeldToOneMs) {
        longest.target = EBenchTarget::ValueAtMost;
        longest.limit = 1000;
    }
    ReportFigure(longest);
    ReportFigure({"sweep's whole time-out pass over " + std::to_string(live) + " live",
                  longestPass, "us", "", 0});
}
BENCHMARK(BM_RegistryPairsDuringSweep)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
