// Cost of handing one answer to its handler, and of finding a handler by its handle, with
// 1, 1 000 and 100 000 live handlers: both must stay flat as the live list grows.
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include "api/LibraryObjects.h"
#include "handlers/CreateHandler.h"
#include "handlers/HandlerRegistry.h"
#include "support/Json.h"

namespace {

// Takes every answer without ever being answered, so each one runs the whole way in.
class CListeningHandler : public CIfHandler {
public:
    explicit CListeningHandler(uint32_t sn) : CIfHandler(sn) {}
    bool CheckResponse(const Json::Value &) override { return false; }
};

// Answers go to the newest requests, as on a working session.
const uint32_t kRecentWindow = 256;

std::vector<CIfHandler *> MakeLive(int64_t count) {
    std::vector<CIfHandler *> handlers;
    for (int64_t sn = 1; sn <= count; ++sn) {
        CBusyGuard hold;
        handlers.push_back(
            CreateHandler<CListeningHandler>(GetHandlerRegistry(), uint32_t(sn), hold));
    }
    return handlers;
}

// Nanoseconds per operation at each size, and the ratio to the smallest.
void Report(benchmark::State &state, std::map<int64_t, double> &figures, double seconds) {
    const double ns = seconds * 1e9 / double(state.iterations());
    figures[state.range(0)] = ns;
    state.counters["ns_per_op"] = ns;
    state.counters["ratio_to_1"] = ns / figures.begin()->second;
}

void BM_RegistryDispatch(benchmark::State &state) {
    static std::map<int64_t, double> figures;
    const std::vector<CIfHandler *> handlers = MakeLive(state.range(0));
    const uint32_t window = std::min<uint32_t>(kRecentWindow, uint32_t(handlers.size()));
    const uint32_t first = uint32_t(handlers.size()) - window + 1;
    Json::Value answer;
    ParseJson(R"({"module":"alarmpub","operation":"addalarmsub","response":{"errorcode":0}})",
              answer);
    uint32_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        GetHandlerRegistry().DeliverAnswer(first + next, answer);
        next = (next + 1) % window;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Report(state, figures, elapsed.count());
    GetHandlerRegistry().StopSweep();
}
BENCHMARK(BM_RegistryDispatch)->Arg(1)->Arg(1000)->Arg(100000);

void BM_RegistryHold(benchmark::State &state) {
    static std::map<int64_t, double> figures;
    const std::vector<CIfHandler *> handlers = MakeLive(state.range(0));
    const uint32_t window = std::min<uint32_t>(kRecentWindow, uint32_t(handlers.size()));
    uint32_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CBusyGuard hold = GetHandlerRegistry().Hold(handlers[handlers.size() - 1 - next]->GetHandle());
        benchmark::DoNotOptimize(hold.Get());
        next = (next + 1) % window;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Report(state, figures, elapsed.count());
    GetHandlerRegistry().StopSweep();
}
BENCHMARK(BM_RegistryHold)->Arg(1)->Arg(1000)->Arg(100000);

}  // namespace
