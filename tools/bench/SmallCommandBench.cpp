// Real small commands on a logged-in session, each beside a parse of its own text by a JSON
// reader made once (what no command can do without): "isconnect", "getsessionstate" (the
// whole state written out), "getresult" of an answered request, and a non-blocking
// "getlastgps" (the call only; its answer comes later).
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"

namespace {

const int kCalls = 20000;

// Mean nanoseconds of one call.
double NanosPerCall(const std::string &command, uint32_t *pulRet = nullptr) {
    char out[4096];
    const BenchClock::time_point start = BenchClock::now();
    // DoNotOptimize keeps the result of each call alive, so the compiler can't drop the work being
    // timed.
    for (int i = 0; i < kCalls; ++i)
        benchmark::DoNotOptimize(RunCommand(command, pulRet, out, sizeof out));
    // Microseconds for the whole loop become nanoseconds per call: 40000 us over 20000 calls is
    // 40000 * 1000 / 20000 = 2000 ns.
    return MicrosSince(start) * 1000.0 / kCalls;
}

double NanosPerParse(const std::string &command) {
    // The reader is built before the clock starts, so its construction is not part of the parse
    // time. The same reader and value serve all the repetitions.
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value value;
    const BenchClock::time_point start = BenchClock::now();
    for (int i = 0; i < kCalls; ++i)
        benchmark::DoNotOptimize(
            reader->parse(command.data(), command.data() + command.size(), &value, nullptr));
    return MicrosSince(start) * 1000.0 / kCalls;
}

struct SCommandCost {
    std::string strName;
    std::string strCommand;
    double nanos = 0;
    double parseNanos = 0;
};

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
    std::vector<SCommandCost> costs = {
        {"\"isconnect\"", R"({"key":"isconnect"})"},
        {"\"getsessionstate\"", R"({"key":"getsessionstate"})"},
        {"\"getresult\" of an answered request",
         R"({"key":"getresult","param":{"handle":)" + std::to_string(handle) + "}}"},
        {"non-blocking \"getlastgps\", the call", request}};
    for (auto _ : state) {
        for (SCommandCost &cost : costs) {
            uint32_t created = 0;
            cost.parseNanos = NanosPerParse(cost.strCommand);
            cost.nanos = NanosPerCall(cost.strCommand, &created);
        }
    }
    for (const SCommandCost &cost : costs) {
        state.counters[cost.strName.substr(0, cost.strName.find(' '))] = cost.nanos;
        ReportFigure({cost.strName, cost.nanos, "ns", "JSON parse of its text", cost.parseNanos});
    }
}
BENCHMARK(BM_SmallCommands)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
