// Gateway commands end to end against the simulator: the round trip of a blocking
// "getlastgps" beside a bare TCP round trip over loopback in the same run, and non-blocking
// requests answered by callback.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "gateway/SimLoginService.h"
#include "gateway/SimServices.h"
#include "gateway/SimSocket.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"

namespace {

typedef std::chrono::steady_clock Clock;

const char kUser[] = "bench";
const char kPassword[] = "bench-password";

int32_t Run(const std::string &command, uint32_t *pulRet = nullptr, char *pOutBuf = nullptr,
            uint32_t size = 0) {
    return TARVO_JsonCommand(command.c_str(), pulRet, pOutBuf, size, nullptr);
}

// The library logged in to a simulator with one known position, for the whole run.
struct SLoggedIn {
    CSimGateway gateway;
    CSimLoginService login;
    CSimServices services{gateway};
    bool bReady = false;

    SLoggedIn() {
        gateway.SetRecording(false);
        login.AddUser(kUser, kPassword);
        login.Attach(gateway);
        services.Attach();
        if (!gateway.Start()) return;
        Json::Value gps(Json::objectValue);
        gps["lat"] = 47.5;
        services.Gps().AddPosition("d1", gps);
        Json::Value command(Json::objectValue);
        command["key"] = "loginserver";
        command["param"]["svrip"] = "127.0.0.1";
        command["param"]["svrport"] = gateway.Port();
        command["param"]["username"] = kUser;
        command["param"]["password"] = kPassword;
        command["param"]["block"] = 1;
        bReady = Run(R"({"key":"init"})") == RC_OK && Run(WriteCompactJson(command)) == RC_OK;
    }
};

SLoggedIn &LoggedIn() {
    static SLoggedIn loggedIn;
    return loggedIn;
}

// An echo peer on loopback: what the bare round trip is measured against.
class CEchoPeer {
public:
    CEchoPeer() {
        uint16_t port = 0;
        m_nListen = sim::ListenLoopback(0, 1, port);
        if (m_nListen < 0) return;
        m_thread = std::thread([this] {
            const int fd = sim::AcceptOne(m_nListen);
            char buffer[4096];
            long got;
            while (fd >= 0 && (got = sim::RecvSome(fd, buffer, sizeof buffer)) > 0)
                if (!sim::SendAll(fd, buffer, size_t(got))) break;
            sim::CloseFd(fd);
        });
        m_nClient = sim::ConnectLoopback(port);
    }
    ~CEchoPeer() {
        sim::CloseFd(m_nClient);
        if (m_thread.joinable()) m_thread.join();
        sim::CloseFd(m_nListen);
    }
    // Sends the bytes and reads them back; false when the peer is gone.
    bool RoundTrip(const std::string &bytes) {
        if (m_nClient < 0 || !sim::SendAll(m_nClient, bytes.data(), bytes.size())) return false;
        char buffer[4096];
        size_t back = 0;
        while (back < bytes.size()) {
            const long got = sim::RecvSome(m_nClient, buffer, sizeof buffer);
            if (got <= 0) return false;
            back += size_t(got);
        }
        return true;
    }

private:
    int m_nListen = -1;
    int m_nClient = -1;
    std::thread m_thread;
};

double PercentileUs(std::vector<double> &samples, double fraction) {
    if (samples.empty()) return 0;
    const size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + long(index), samples.end());
    return samples[index];
}

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One blocking "getlastgps" and one bare loopback round trip of the same size per iteration.
void BM_BlockingLastGpsAgainstTcp(benchmark::State &state) {
    if (!LoggedIn().bReady) {
        state.SkipWithError("no login at the simulator");
        return;
    }
    CEchoPeer echo;
    const std::string command =
        R"({"key":"getlastgps","param":{"block":1,"timeout":5,"didl":["d1"]}})";
    const std::string bytes(command.size() + 24, 'x');  // the frame: header and payload
    std::vector<double> gateway, tcp;
    char out[1024];
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!echo.RoundTrip(bytes)) {
            state.SkipWithError("echo peer gone");
            return;
        }
        tcp.push_back(MicrosSince(start));
        start = Clock::now();
        if (Run(command, nullptr, out, sizeof out) != RC_OK) {
            state.SkipWithError("getlastgps failed");
            return;
        }
        gateway.push_back(MicrosSince(start));
    }
    const double p50 = PercentileUs(gateway, 0.50), p99 = PercentileUs(gateway, 0.99);
    const double tcp50 = PercentileUs(tcp, 0.50), tcp99 = PercentileUs(tcp, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["tcp_p50_us"] = tcp50;
    state.counters["tcp_p99_us"] = tcp99;
    state.counters["ratio_p50"] = tcp50 > 0 ? p50 / tcp50 : 0;
    state.counters["ratio_p99"] = tcp99 > 0 ? p99 / tcp99 : 0;
}
BENCHMARK(BM_BlockingLastGpsAgainstTcp)->Iterations(2000)->UseRealTime();

// Counts the answers that reach the callback.
struct SAnswers {
    std::mutex mutex;
    std::condition_variable arrived;
    int64_t count = 0;

    static void TARVO_CALL Callback(uintptr_t userData, int32_t kind, const void *, int32_t) {
        SAnswers *self = reinterpret_cast<SAnswers *>(userData);
        if (kind != 10) return;
        std::lock_guard<std::mutex> guard(self->mutex);
        ++self->count;
        self->arrived.notify_all();
    }
    bool WaitFor(int64_t total) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return count >= total; });
    }
};

// Batches of non-blocking "getlastgps", each batch timed until its last answer was delivered
// (the answered handlers are left to the sweep, as an application that only uses callbacks
// leaves them).
void BM_NonBlockingByCallback(benchmark::State &state) {
    if (!LoggedIn().bReady) {
        state.SkipWithError("no login at the simulator");
        return;
    }
    const int64_t batch = state.range(0);
    SAnswers answers;
    Json::Value command(Json::objectValue);
    command["key"] = "getlastgps";
    command["param"]["didl"].append("d1");
    command["param"]["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SAnswers::Callback));
    command["param"]["userdata"] = Json::UInt64(reinterpret_cast<uintptr_t>(&answers));
    const std::string text = WriteCompactJson(command);
    int64_t expected = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            if (Run(text) != RC_OK) {
                state.SkipWithError("request not queued");
                return;
            }
        }
        expected += batch;
        if (!answers.WaitFor(expected)) {
            state.SkipWithError("answers missing");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_NonBlockingByCallback)->Arg(1000)->UseRealTime();

}  // namespace
