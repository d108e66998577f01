// Web queries end to end against the simulator's web side: batches of concurrent
// "query_recmonth" by handle, each query timed from its command to its result being there.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "support/Json.h"
#include "tarvo/TarvoLib.h"
#include "web/SimKeyService.h"
#include "web/SimQueryServices.h"
#include "web/SimWebServer.h"

namespace {

typedef std::chrono::steady_clock Clock;

const char kKey[] = "bench-web-key";

// The query services with one terminal's calendar, for the whole run.
struct SWebSide {
    CSimWebServer server;
    CSimKeyService keys{server};
    CSimQueryServices queries{server, keys};
    bool bReady = false;

    SWebSide() {
        if (!server.Start()) return;
        keys.AddKey(kKey);
        Json::Value records(Json::objectValue);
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

SWebSide &WebSide() {
    static SWebSide side;
    return side;
}

size_t ThreadsOfProcess() {
    size_t count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

double Percentile(std::vector<double> &samples, double fraction) {
    if (samples.empty()) return 0;
    const size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + long(index), samples.end());
    return samples[index];
}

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
    const size_t threadsBefore = ThreadsOfProcess();
    size_t peakThreads = 0;
    std::vector<double> latencyMs;
    char out[4096];
    for (auto _ : state) {
        std::vector<uint32_t> handles(batch);
        std::vector<Clock::time_point> started(batch);
        for (size_t i = 0; i < batch; ++i) {
            started[i] = Clock::now();
            if (TARVO_JsonCommand(text.c_str(), &handles[i], nullptr, 0, nullptr) != RC_OK) {
                state.SkipWithError("query not started");
                return;
            }
        }
        std::vector<bool> done(batch, false);
        for (size_t left = batch; left > 0;) {
            peakThreads = std::max(peakThreads, ThreadsOfProcess());
            for (size_t i = 0; i < batch; ++i) {
                if (done[i]) continue;
                const std::string poll = HandleCommand("getresult", handles[i]);
                const int32_t result = TARVO_JsonCommand(poll.c_str(), nullptr, out, sizeof out,
                                                         nullptr);
                if (result == RC_NO_RESULT) continue;
                if (result != RC_OK) {
                    state.SkipWithError("query failed");
                    return;
                }
                latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - started[i]).count());
                done[i] = true;
                --left;
            }
            std::this_thread::yield();
        }
        for (uint32_t handle : handles)
            TARVO_JsonCommand(HandleCommand("closehandle", handle).c_str(), nullptr, nullptr, 0,
                              nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(batch));
    state.counters["p50_ms"] = Percentile(latencyMs, 0.50);
    state.counters["p99_ms"] = Percentile(latencyMs, 0.99);
    state.counters["peak_query_threads"] =
        double(peakThreads - std::min(peakThreads, threadsBefore));
}
BENCHMARK(BM_ConcurrentRecordMonthByHandle)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();

}  // namespace
