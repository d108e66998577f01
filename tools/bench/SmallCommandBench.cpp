// Real small commands on a logged-in session, each beside a command that no table entry
// names (its parse and lookup: the floor of any command): "isconnect", "getresult" of an
// answered request, and a non-blocking "getlastgps" (the call only; its answer comes later).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"

namespace {

const int kCalls = 20000;

// Mean nanoseconds of one call.
double NanosPerCall(const std::string &command, uint32_t *pulRet = nullptr) {
    char out[4096];
    const BenchClock::time_point start = BenchClock::now();
    for (int i = 0; i < kCalls; ++i)
        benchmark::DoNotOptimize(RunCommand(command, pulRet, out, sizeof out));
    return MicrosSince(start) * 1000.0 / kCalls;
}

void BM_SmallCommands(benchmark::State &state) {
    CBenchSession session;
    uint32_t handle = 0;
    char out[4096];
    const std::string request = R"({"key":"getlastgps","param":{"didl":["d1"]}})";
    if (!session.Ready() || RunCommand(request, &handle) != RC_OK ||
        RunCommand(R"({"key":"getresult","param":{"block":1,"handle":)" + std::to_string(handle) +
                       "}}",
                   nullptr, out, sizeof out) != RC_OK) {
        state.SkipWithError("no session or no answer at the simulator");
        return;
    }
    const std::string getResult =
        R"({"key":"getresult","param":{"handle":)" + std::to_string(handle) + "}}";
    double floor = 0, isConnect = 0, result = 0, lastGps = 0;
    for (auto _ : state) {
        floor = NanosPerCall(R"({"key":"nosuchcommand","param":{"didl":["d1"]}})");
        isConnect = NanosPerCall(R"({"key":"isconnect"})");
        result = NanosPerCall(getResult);
        uint32_t created = 0;
        lastGps = NanosPerCall(request, &created);
    }
    state.counters["unknown_ns"] = floor;
    state.counters["isconnect_ns"] = isConnect;
    state.counters["getresult_ns"] = result;
    state.counters["getlastgps_ns"] = lastGps;
    const std::string floorName = "unknown command";
    ReportFigure({"\"isconnect\"", isConnect, "ns", floorName, floor});
    ReportFigure({"\"getresult\" of an answered request", result, "ns", floorName, floor});
    ReportFigure({"non-blocking \"getlastgps\", the call", lastGps, "ns", floorName, floor});
}
BENCHMARK(BM_SmallCommands)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
