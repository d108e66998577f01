// What an idle connected, logged-in session costs: the library's threads' time on the CPU and
// their wake-ups over ten seconds.
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"

namespace {

// Time on the CPU (ns) and voluntary context switches (each one a sleep and a wake-up).
struct SThreadCost {
    uint64_t nCpuNs = 0;
    uint64_t nWakeUps = 0;
};

SThreadCost CostOf(const std::vector<int> &threads) {
    SThreadCost total;
    for (int tid : threads) {
        const std::string base = "/proc/self/task/" + std::to_string(tid);
        std::ifstream schedstat(base + "/schedstat");
        uint64_t cpuNs = 0;
        schedstat >> cpuNs;
        total.nCpuNs += cpuNs;
        std::ifstream status(base + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0)
                total.nWakeUps += std::stoull(line.substr(24));
    }
    return total;
}

void BM_IdleConnectedSession(benchmark::State &state) {
    CBenchSession session;
    if (!session.Ready()) {
        state.SkipWithError("no login at the simulator");
        return;
    }
    const double seconds = 10;
    SThreadCost spent;
    for (auto _ : state) {
        // Settled first: the login's answer and its callbacks are behind it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const SThreadCost before = CostOf(session.LibraryThreads());
        const BenchClock::time_point start = BenchClock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const SThreadCost after = CostOf(session.LibraryThreads());
        state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
        spent.nCpuNs = after.nCpuNs - before.nCpuNs;
        spent.nWakeUps = after.nWakeUps - before.nWakeUps;
    }
    const double wakeUps = double(spent.nWakeUps) / seconds;
    state.counters["threads"] = double(session.LibraryThreads().size());
    state.counters["cpu_ms"] = double(spent.nCpuNs) / 1e6;
    state.counters["cpu_pct"] = double(spent.nCpuNs) / 1e9 / seconds * 100;
    state.counters["wakeups_per_s"] = wakeUps;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    ReportFigure({"idle logged-in session, wake-ups", wakeUps, "/s", "", 0,
                  EBenchTarget::ValueAtMost, 2});
}
BENCHMARK(BM_IdleConnectedSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
