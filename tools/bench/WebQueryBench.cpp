// Web queries end to end against the simulator's web side: batches of concurrent
// "query_recmonth" by handle, each query timed from its command to its result being there;
// and the combined queries on large answers, their merge alone and the whole query.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "BenchReport.h"
#include "BenchStats.h"
#include "handlers/WebQueryMerges.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"
#include "web/SimJsonAnswer.h"
#include "web/SimKeyService.h"
#include "web/SimQueryServices.h"
#include "web/SimWebServer.h"

namespace {

const char kKey[] = "bench-web-key";

// The query services with one terminal's calendar, for the whole run.
struct SWebSide {
    // Members are built in the order of declaration, and the two services below take the server by
    // reference, so it has to stay first.
    CSimWebServer server;
    CSimKeyService keys{server};
    CSimQueryServices queries{server, keys};
    bool bReady = false;

    // An early return leaves bReady false, and the benchmarks that need the web side then skip
    // themselves with an error instead of timing failed queries.
    SWebSide() {
        if (!server.Start()) return;
        keys.AddKey(kKey);
        Json::Value records(Json::objectValue);
        // The days run 1, 4, 7 and so on up to 28, which makes ten records. The added zero turns
        // day 4 into "2024-05-04", so that each date has two digits for its day.
        for (int day = 1; day <= 28; day += 3) {
            Json::Value entry(Json::objectValue);
            entry["date"] = "2024-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
            entry["filetype"] = 1;
            records["video"].append(entry);
        }
        queries.SetRecords("BUS-101", records);
        bReady = true;
    }
};

// The side is built on the first call and then shared, so answers set by one benchmark are still
// there for the next one. Callers look at bReady before they use it.
SWebSide &WebSide() {
    static SWebSide side;
    return side;
}

// Linux keeps one entry per thread in this folder. Names that start with a dot are the folder's
// own links and are not counted. The result is 0 when the folder cannot be opened.
size_t ThreadsOfProcess() {
    size_t count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// The key is put in without any JSON escaping, so it has to be a plain word. "getresult" with
// handle 7 gives {"key":"getresult","param":{"handle":7}}.
std::string HandleCommand(const char *key, uint32_t handle) {
    return std::string("{\"key\":\"") + key + "\",\"param\":{\"handle\":" +
           std::to_string(handle) + "}}";
}

// range(0) queries started at once, then their handles polled until each has its result.
void BM_ConcurrentRecordMonthByHandle(benchmark::State &state) {
    if (!WebSide().bReady) {
        state.SkipWithError("the web side did not start");
        return;
    }
    const size_t batch = size_t(state.range(0));
    Json::Value command(Json::objectValue);
    command["key"] = "query_recmonth";
    command["param"]["svrip"] = "127.0.0.1";
    command["param"]["svrport"] = WebSide().server.Port();
    command["param"]["key"] = kKey;
    command["param"]["terid"] = "BUS-101";
    command["param"]["starttime"] = "2024-05-01 00:00:00";
    command["param"]["endtime"] = "2024-05-31 23:59:59";
    const std::string text = WriteCompactJson(command);
    // This is read after WebSide() has started, so the threads the simulator already runs are part
    // of the base and are not taken for query threads.
    const size_t threadsBefore = ThreadsOfProcess();
    size_t peakThreads = 0;
    std::vector<double> latencyMs;
    char out[4096];
    // The throughput is measured over the whole loop, including the closing of the handles, while
    // each latency ends as soon as its result is found.
    const BenchClock::time_point runStart = BenchClock::now();
    for (auto _ : state) {
        std::vector<uint32_t> handles(batch);
        std::vector<BenchClock::time_point> started(batch);
        for (size_t i = 0; i < batch; ++i) {
            // Each query gets its own start time, so the time spent on starting the earlier ones
            // of the batch is not charged to the later ones.
            started[i] = BenchClock::now();
            if (TARVO_JsonCommand(text.c_str(), &handles[i], nullptr, 0, nullptr) != RC_OK) {
                state.SkipWithError("query not started");
                return;
            }
        }
        std::vector<bool> done(batch, false);
        // Each round asks once for every query still open and ends when none is left. The thread
        // count is sampled once per round, so a peak shorter than a round can be missed.
        for (size_t left = batch; left > 0;) {
            peakThreads = std::max(peakThreads, ThreadsOfProcess());
            for (size_t i = 0; i < batch; ++i) {
                if (done[i]) continue;
                const std::string poll = HandleCommand("getresult", handles[i]);
                const int32_t result = TARVO_JsonCommand(poll.c_str(), nullptr, out, sizeof out,
                                                         nullptr);
                // No result yet is the normal case while a query runs: it stays open for the next
                // round. Any other code that is not RC_OK ends the benchmark.
                if (result == RC_NO_RESULT) continue;
                if (result != RC_OK) {
                    state.SkipWithError("query failed");
                    return;
                }
                // The latency runs until the poll that found the result, so it includes the wait
                // for this query's turn in the round. Microseconds become milliseconds here.
                latencyMs.push_back(MicrosSince(started[i]) / 1000.0);
                done[i] = true;
                --left;
            }
            // Yielding lets the query threads run between two rounds without a fixed sleep, which
            // would be added to the latencies.
            std::this_thread::yield();
        }
        for (uint32_t handle : handles)
            TARVO_JsonCommand(HandleCommand("closehandle", handle).c_str(), nullptr, nullptr, 0,
                              nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(batch));
    const double seconds = std::chrono::duration<double>(BenchClock::now() - runStart).count();
    const double p50 = Percentile(latencyMs, 0.50), p99 = Percentile(latencyMs, 0.99);
    // The counts are unsigned, so the smaller one is subtracted: a peak of 12 against 10 before
    // gives 2, and a peak of 9 against 10 gives 9 - 9 = 0 instead of wrapping round to a huge
    // number.
    const double queryThreads = double(peakThreads - std::min(peakThreads, threadsBefore));
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["peak_query_threads"] = queryThreads;
    const std::string name = "query_recmonth, " + std::to_string(batch) + " at once";
    ReportFigure({name + ", queries", double(latencyMs.size()) / seconds, "/s", "", 0});
    ReportFigure({name + ", p50", p50, "ms", "", 0});
    ReportFigure({name + ", p99", p99, "ms", "", 0});
    ReportFigure({name + ", threads at peak", queryThreads, "", "", 0});
}
BENCHMARK(BM_ConcurrentRecordMonthByHandle)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();

// The two halves of a combined query, `count` records each: the black-box half lists 0, 1,
// 2, ..., the video half 0, 2, 4, ..., so half of its records match and half are added.
struct SHalves {
    Json::Value blackbox, video;
};
// With a count of 4 the black-box half holds 0, 1, 2, 3 and the video half 0, 2, 4, 6: 0 and 2 are
// in both, 4 and 6 only in the video half. The values are plain numbers as text even where the
// member is called "date".
SHalves LargeHalves(Json::ArrayIndex count, bool bMonths) {
    SHalves halves;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const std::string own = std::to_string(i), even = std::to_string(2 * i);
        Json::Value record(Json::objectValue);
        if (bMonths) {
            // In the calendar form a black-box entry is a bare text, while a video entry is an
            // object whose file type alternates between 1 and 2. In the existence form both halves
            // hold objects.
            halves.blackbox["data"].append(own);
            record["date"] = even;
            record["filetype"] = 1 + i % 2;
        } else {
            Json::Value terminal(Json::objectValue);
            terminal["terid"] = own;
            terminal["state"] = 1;
            halves.blackbox["data"].append(terminal);
            record["terid"] = even;
            record["state"] = 2;
        }
        halves.video["data"].append(record);
    }
    return halves;
}

const char *CombinedQueryName(bool bMonths) {
    return bMonths ? "query_bbrecmonth" : "query_bbrecexist";
}

// The merge alone, of range(0) records a half; range(1) 0: the calendar, 1: the existence.
void BM_MergeCombinedQuery(benchmark::State &state) {
    const bool bMonths = state.range(1) == 0;
    const Json::ArrayIndex count = Json::ArrayIndex(state.range(0));
    // The halves are built once, outside the timed loop, and are const, so every iteration merges
    // the same input.
    const SHalves halves = LargeHalves(count, bMonths);
    std::vector<double> mergeMs;
    for (auto _ : state) {
        const BenchClock::time_point start = BenchClock::now();
        Json::Value merged = bMonths ? MergeRecordMonths(halves.blackbox, halves.video)
                                     : MergeRecordExistence(halves.blackbox, halves.video);
        // The time is taken while `merged` is still alive, so freeing the large result is not part
        // of the figure.
        mergeMs.push_back(MicrosSince(start) / 1000.0);
        // Without this the compiler could treat the merged value as unused and drop work that is
        // meant to be timed.
        benchmark::DoNotOptimize(merged);
    }
    const double p50 = Percentile(mergeMs, 0.50);
    state.counters["merge_ms"] = p50;
    ReportFigure({std::string(CombinedQueryName(bMonths)) + " merge, " + std::to_string(count) +
                      " records a half",
                  p50, "ms", "", 0, EBenchTarget::ValueAtMost, 1000});
}
BENCHMARK(BM_MergeCombinedQuery)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole "query_bbrecmonth" by handle on range(0) records a half from the simulator: from
// the command until "getresult" finds the result (both answers fetched, parsed and merged).
void BM_CombinedQueryByHandle(benchmark::State &state) {
    if (!WebSide().bReady) {
        state.SkipWithError("the web side did not start");
        return;
    }
    const Json::ArrayIndex count = Json::ArrayIndex(state.range(0));
    const SHalves halves = LargeHalves(count, true);
    CSimWebServer &server = WebSide().server;
    // Both answers are registered before the loop and serve all iterations. The path of the second
    // one ends in the terminal id that the command below sends as "terid", so the two have to be
    // changed together.
    server.SetAnswer("POST", "/blackbox/dates/param", SimJsonAnswer(halves.blackbox));
    server.SetAnswer("GET", "/video/dates/BIG-1", SimJsonAnswer(halves.video));
    Json::Value command(Json::objectValue);
    command["key"] = "query_bbrecmonth";
    command["param"]["svrip"] = "127.0.0.1";
    command["param"]["svrport"] = server.Port();
    command["param"]["key"] = kKey;
    command["param"]["terid"] = "BIG-1";
    const std::string text = WriteCompactJson(command);
    std::vector<double> queryMs;
    for (auto _ : state) {
        uint32_t handle = 0;
        const BenchClock::time_point start = BenchClock::now();
        if (TARVO_JsonCommand(text.c_str(), &handle, nullptr, 0, nullptr) != RC_OK) {
            state.SkipWithError("query not started");
            return;
        }
        const std::string poll = HandleCommand("getresult", handle);
        // No buffer is passed, so the wait is for the result to be there and not for its text to
        // be handed over.
        while (TARVO_JsonCommand(poll.c_str(), nullptr, nullptr, 0, nullptr) == RC_NO_RESULT)
            std::this_thread::yield();
        queryMs.push_back(MicrosSince(start) / 1000.0);
        TARVO_JsonCommand(HandleCommand("closehandle", handle).c_str(), nullptr, nullptr, 0,
                          nullptr);
    }
    const double p50 = Percentile(queryMs, 0.50);
    state.counters["query_ms"] = p50;
    ReportFigure({"query_bbrecmonth by handle, " + std::to_string(count) +
                      " records a half, command to result",
                  p50, "ms", "", 0, EBenchTarget::ValueAtMost, 1000});
}
BENCHMARK(BM_CombinedQueryByHandle)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
