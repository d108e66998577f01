// Cost of one trip through the command entry, with and without a debug listener.
#include <benchmark/benchmark.h>

#include "tarvo/TarvoLib.h"

namespace {

// Both benchmarks send this same text, so the difference between their times is the cost of the
// listener.
const char kUnknownCommand[] = "{\"key\":\"nosuchcommand\",\"param\":{\"a\":1,\"b\":\"text\"}}";

void TARVO_CALL CountLine(void *context, const char *) { ++*static_cast<long *>(context); }

void BM_DispatchNoSink(benchmark::State &state) {
    // Clears any listener set earlier, which would otherwise be measured here.
    TARVO_SetDebugSink(nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(TARVO_JsonCommand(kUnknownCommand, nullptr, nullptr, 0, nullptr));
}
BENCHMARK(BM_DispatchNoSink);

void BM_DispatchWithSink(benchmark::State &state) {
    long lines = 0;
    TARVO_SetDebugSink(&CountLine, &lines);
    for (auto _ : state)
        benchmark::DoNotOptimize(TARVO_JsonCommand(kUnknownCommand, nullptr, nullptr, 0, nullptr));
    // The listener holds the address of the local counter, so it must be removed before this
    // function returns.
    TARVO_SetDebugSink(nullptr, nullptr);
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_DispatchWithSink);

}  // namespace
