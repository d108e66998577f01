// Blocking calls from 1 and 8 application threads at once, each thread for the same time, and
// the same for plain clients against the simulator (one connection each, and one connection
// that the threads share) and for bare TCP.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"
#include "FloorPeers.h"

namespace {

const auto kRunTime = std::chrono::milliseconds(1500);

// Calls per second of `threads` threads that each repeat `call` until the time is up; a call
// that fails stops its thread.
double RateOf(int threads, const std::function<std::function<bool()>()> &makeCall) {
    std::atomic<long> calls{0};
    std::vector<std::function<bool()>> perThread;
    // The calls are made one after another on this thread before the clock starts. The factories
    // can therefore append to shared vectors without a lock, and the time to open connections
    // stays out of the rate.
    for (int i = 0; i < threads; ++i) perThread.push_back(makeCall());
    const BenchClock::time_point start = BenchClock::now(), end = start + kRunTime;
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&, i] {
            // Each thread counts locally and adds to the shared atomic once at the end, so the
            // threads don't contend for it between calls.
            long done = 0;
            while (BenchClock::now() < end && perThread[size_t(i)]()) ++done;
            calls += done;
        });
    }
    for (std::thread &thread : running) thread.join();
    // The time is read after the joins, so a call that began before the end and finished after it
    // is counted together with the time it took. The divisor can thus be somewhat more than 1.5
    // seconds.
    return double(calls) / std::chrono::duration<double>(BenchClock::now() - start).count();
}

void BM_BlockingThreads(benchmark::State &state) {
    CBenchSession session;
    const std::string request = session.Ready() ? session.FrameOf(kBlockingLastGps) : "";
    SBenchSimulator plainSim;
    uint32_t sn = 0;
    std::string answer;
    {
        CPlainClient probe(plainSim.gateway.Port());
        if (request.empty() || !probe.Send(request) || !probe.ReadFrame(sn, &answer)) {
            state.SkipWithError("no session or no answer at the simulator");
            return;
        }
    }
    CSizedEchoPeer echo(request.size(), answer.size());
    std::vector<std::unique_ptr<CPlainClient>> clients;  // kept until the rates are taken
    const auto library = [] {
        return [] {
            char out[4096];
            return RunCommand(kBlockingLastGps, nullptr, out, sizeof out) == RC_OK;
        };
    };
    const auto plain = [&] {
        clients.emplace_back(new CPlainClient(plainSim.gateway.Port()));
        CPlainClient *client = clients.back().get();
        return [client, &request] {
            uint32_t answered = 0;
            return client->Send(request) && client->ReadFrame(answered);
        };
    };
    std::unique_ptr<CSharedPlainClient> shared;  // one per rate, made before its threads
    uint32_t slot = 0;
    const auto sharing = [&] {
        const uint32_t mine = slot++ % CSharedPlainClient::kSlots;
        return [&, sn = mine]() mutable {
            sn += CSharedPlainClient::kSlots;
            return shared->Call(request, sn);
        };
    };
    const auto bare = [&] {
        clients.emplace_back(new CPlainClient(echo.Port()));
        CPlainClient *client = clients.back().get();
        return [client, &request, &answer] {
            return client->Send(request) && client->ReadBytes(answer.size());
        };
    };
    double rate[4][2] = {};
    for (auto _ : state) {
        for (int t = 0; t < 2; ++t) {
            const int threads = t == 0 ? 1 : 8;
            rate[0][t] = RateOf(threads, library);
            rate[1][t] = RateOf(threads, plain);
            shared.reset(new CSharedPlainClient(plainSim.gateway.Port()));
            rate[3][t] = RateOf(threads, sharing);
            shared.reset();
            rate[2][t] = RateOf(threads, bare);
        }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    state.counters["lib_1_per_s"] = rate[0][0];
    state.counters["lib_8_per_s"] = rate[0][1];
    state.counters["plain_1_per_s"] = rate[1][0];
    state.counters["plain_8_per_s"] = rate[1][1];
    state.counters["shared_1_per_s"] = rate[3][0];
    state.counters["shared_8_per_s"] = rate[3][1];
    state.counters["tcp_1_per_s"] = rate[2][0];
    state.counters["tcp_8_per_s"] = rate[2][1];
    state.counters["cores"] = double(cores);
    // Eight threads on the one connection, judged against a plain client whose eight threads
    // share one connection too.
    ReportFigure({"blocking getlastgps, 8 threads", rate[0][1], "calls/s",
                  "plain client, 8 threads on 1", rate[3][1], EBenchTarget::RatioAtLeast, 1.5});
    ReportFigure({"plain clients, 8 connections", rate[1][1], "calls/s", "plain client, 1",
                  rate[1][0]});
    ReportFigure({"plain client, 8 threads on 1 connection", rate[3][1], "calls/s",
                  "the same, 1 thread", rate[3][0]});
    ReportFigure({"bare TCP, 8 connections", rate[2][1], "calls/s", "bare TCP, 1", rate[2][0]});
}
BENCHMARK(BM_BlockingThreads)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
