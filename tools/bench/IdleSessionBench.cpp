// A logged-in session against the simulator's gateway, driven through TARVO_JsonCommand:
// pushed alarms from the gateway's write to the application's callback (latency and
// throughput), and what an idle connected session costs.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "gateway/SimGateway.h"
#include "gateway/SimLoginService.h"
#include "tarvo/TarvoLib.h"

namespace {

typedef std::chrono::steady_clock Clock;

const char kUser[] = "bench";
const char kPassword[] = "bench-pass";

// What the callback has seen: pushed records by the sequence number they carry.
struct SReceived {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> at;  // by sequence number
    size_t nCount = 0;

    void Reset(size_t size) {
        std::lock_guard<std::mutex> guard(mutex);
        at.assign(size, Clock::time_point());
        nCount = 0;
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return nCount >= count; });
    }
};

SReceived g_received;

void TARVO_CALL OnCallback(uintptr_t, int32_t kind, const void *data, int32_t length) {
    if (kind != 5 || !data || length <= 0) return;
    const Clock::time_point now = Clock::now();
    const char *seq = strstr(static_cast<const char *>(data), "\"seq\":");
    if (!seq) return;
    const size_t index = size_t(strtoul(seq + 6, nullptr, 10));
    std::lock_guard<std::mutex> guard(g_received.mutex);
    if (index < g_received.at.size()) g_received.at[index] = now;
    ++g_received.nCount;
    g_received.changed.notify_all();
}

// The ids of the process's threads that are not the simulator's.
std::set<int> OtherThreads() {
    std::set<int> ids;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return ids;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.compare(0, 4, "sim-") != 0) ids.insert(atoi(entry->d_name));
    }
    closedir(tasks);
    return ids;
}

// Time on the CPU (ns) and voluntary context switches (each one a sleep and a wake-up) of
// one thread so far.
struct SThreadCost {
    uint64_t nCpuNs = 0;
    uint64_t nWakeUps = 0;
};

SThreadCost CostOf(int tid) {
    SThreadCost cost;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    std::ifstream schedstat(base + "/schedstat");
    schedstat >> cost.nCpuNs;
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0)
            cost.nWakeUps = std::stoull(line.substr(24));
    return cost;
}

// A push of one alarm record carrying its sequence number.
Json::Value AlarmPush(size_t seq) {
    Json::Value record(Json::objectValue);
    record["y"] = 1;
    record["seq"] = Json::UInt64(seq);
    record["terid"] = "0011AA";
    record["type"] = 12;
    Json::Value message(Json::objectValue);
    message["module"] = "alarmpub";
    message["operation"] = "pubevent";
    message["parameter"]["z"] = 1;
    message["parameter"]["d"].append(record);
    return message;
}

// The library initialised and logged in to a simulator of its own; the library's session
// threads are those that started with the login.
class CLoggedInSession {
public:
    CLoggedInSession() {
        m_login.AddUser(kUser, kPassword);
        m_login.Attach(m_gateway);
        m_gateway.SetRecording(false);
        if (!m_gateway.Start()) return;
        const std::set<int> before = OtherThreads();
        TARVO_JsonCommand("{\"key\":\"init\"}", nullptr, nullptr, 0, nullptr);
        Json::Value command = SimLoginCommand(m_gateway.Port(), kUser, kPassword,
                                              reinterpret_cast<uintptr_t>(&OnCallback), 0);
        command["param"]["block"] = 1;
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        m_bReady = TARVO_JsonCommand(Json::writeString(writer, command).c_str(), nullptr, nullptr,
                                     0, nullptr) == RC_OK;
        for (int tid : OtherThreads())
            if (!before.count(tid)) m_threads.push_back(tid);
    }
    ~CLoggedInSession() {
        TARVO_JsonCommand("{\"key\":\"uninit\"}", nullptr, nullptr, 0, nullptr);
        m_gateway.Stop();
    }

    bool Ready() const { return m_bReady; }
    CSimGateway &Gateway() { return m_gateway; }
    SThreadCost Cost() const {
        SThreadCost total;
        for (int tid : m_threads) {
            const SThreadCost cost = CostOf(tid);
            total.nCpuNs += cost.nCpuNs;
            total.nWakeUps += cost.nWakeUps;
        }
        return total;
    }
    size_t ThreadCount() const { return m_threads.size(); }

private:
    CSimLoginService m_login;
    CSimGateway m_gateway;
    bool m_bReady = false;
    std::vector<int> m_threads;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// One push at a time: from the gateway's write to the callback.
void BM_PushToCallbackLatency(benchmark::State &state) {
    CLoggedInSession session;
    if (!session.Ready()) {
        state.SkipWithError("no login at the simulator");
        return;
    }
    const size_t pushes = size_t(state.range(0));
    std::vector<double> latencies;
    for (auto _ : state) {
        g_received.Reset(pushes);
        latencies.clear();
        for (size_t seq = 0; seq < pushes; ++seq) {
            const Json::Value push = AlarmPush(seq);
            const Clock::time_point sent = Clock::now();
            session.Gateway().Push(push);
            if (!g_received.WaitFor(seq + 1)) {
                state.SkipWithError("a pushed alarm did not arrive");
                return;
            }
            latencies.push_back(
                std::chrono::duration<double, std::micro>(g_received.at[seq] - sent).count());
        }
    }
    state.counters["p50_us"] = Percentile(latencies, 0.50);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_PushToCallbackLatency)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pushes back to back: alarms delivered per second, from the first write to the last callback.
void BM_PushThroughput(benchmark::State &state) {
    CLoggedInSession session;
    if (!session.Ready()) {
        state.SkipWithError("no login at the simulator");
        return;
    }
    const size_t pushes = size_t(state.range(0));
    std::vector<Json::Value> messages;
    for (size_t seq = 0; seq < pushes; ++seq) messages.push_back(AlarmPush(seq));
    for (auto _ : state) {
        g_received.Reset(pushes);
        const Clock::time_point start = Clock::now();
        for (const Json::Value &message : messages) session.Gateway().Push(message);
        if (!g_received.WaitFor(pushes)) {
            state.SkipWithError("pushed alarms did not arrive");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pushes));
}
BENCHMARK(BM_PushThroughput)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Ten seconds of a connected, logged-in session with nothing to do.
void BM_IdleConnectedSession(benchmark::State &state) {
    CLoggedInSession session;
    if (!session.Ready()) {
        state.SkipWithError("no login at the simulator");
        return;
    }
    const double seconds = 10;
    SThreadCost spent;
    for (auto _ : state) {
        // Settled first: the login's answer and its callbacks are behind it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const SThreadCost before = session.Cost();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const SThreadCost after = session.Cost();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        spent.nCpuNs = after.nCpuNs - before.nCpuNs;
        spent.nWakeUps = after.nWakeUps - before.nWakeUps;
    }
    state.counters["threads"] = double(session.ThreadCount());
    state.counters["cpu_ms"] = double(spent.nCpuNs) / 1e6;
    state.counters["cpu_pct"] = double(spent.nCpuNs) / 1e9 / seconds * 100;
    state.counters["wakeups_per_s"] = double(spent.nWakeUps) / seconds;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_IdleConnectedSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
