// Pushed alarms, encoded before the clock starts: paced at 10 000, 50 000 and 100 000 a
// second (each push's time from the simulator's write to the application's callback, and the
// resident memory it took), and as fast as they go; beside a plain receiver that reads the
// same frames from a simulator of its own.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"
#include "FloorPeers.h"
#include "SimJson.h"
#include "gateway/SimAlarmService.h"
#include "gateway/SimFrame.h"
#include "gateway/SimGateway.h"

namespace {

const uint32_t kAlarmServer = 0x61730000;
const size_t kFastPushes = 200000;
const int kWarmUpPushes = 200;

// When each push arrived, by the sequence number it carries.
struct SArrivals {
    std::vector<BenchClock::time_point> at;
    std::atomic<size_t> nCount{0};

    explicit SArrivals(size_t total) : at(total) {}
    void Arrive(const char *text) {
        const char *seq = strstr(text, "\"seq\":");
        if (!seq) return;
        const size_t index = size_t(strtoul(seq + 6, nullptr, 10));
        if (index < at.size()) at[index] = BenchClock::now();
        ++nCount;
    }
    bool WaitForAll() const {
        const BenchClock::time_point giveUp = BenchClock::now() + std::chrono::seconds(60);
        while (nCount < at.size()) {
            if (BenchClock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
};

SArrivals *g_arrivals = nullptr;

void TARVO_CALL OnPush(uintptr_t, int32_t kind, const void *data, int32_t length) {
    if (kind == 5 && data && length > 0 && g_arrivals)
        g_arrivals->Arrive(static_cast<const char *>(data));
}

// An alarm push; a negative `seq` leaves the sequence number out (a warm-up push, not counted).
std::string AlarmFrame(long seq) {
    Json::Value record(Json::objectValue);
    record["y"] = 1;
    if (seq >= 0) record["seq"] = Json::Int64(seq);
    record["terid"] = "0011AA";
    record["type"] = 12;
    record["time"] = "2024-05-01 12:00:00";
    return SimEncodeFrame(0, kAlarmServer, SimCompactJson(SimAlarmPush(record)) + "\n");
}

std::vector<std::string> AlarmFrames(size_t count) {
    std::vector<std::string> frames;
    for (size_t seq = 0; seq < count; ++seq) frames.push_back(AlarmFrame(long(seq)));
    return frames;
}

// Where the pushes go: the library's session, or a plain receiver of the frames.
class CPushTarget {
public:
    virtual ~CPushTarget() = default;
    virtual bool Ready() = 0;
    virtual CSimGateway &Gateway() = 0;
};

class CLibraryTarget : public CPushTarget {
public:
    bool Ready() override { return m_session.Ready(); }
    CSimGateway &Gateway() override { return m_session.Gateway(); }

private:
    CBenchSession m_session{&OnPush};
};

class CPlainTarget : public CPushTarget {
public:
    CPlainTarget() {
        m_gateway.SetRecording(false);
        if (!m_gateway.Start()) return;
        m_client.reset(new CPlainClient(m_gateway.Port()));
        m_gateway.WaitForOpenConnections(1, 5000);
        m_reader = std::thread([this] {
            uint32_t sn = 0;
            std::string frame;
            while (m_client->ReadFrame(sn, &frame))
                if (g_arrivals && frame.size() > 24) g_arrivals->Arrive(frame.c_str() + 24);
        });
    }
    ~CPlainTarget() override {
        m_gateway.Stop();
        if (m_reader.joinable()) m_reader.join();
    }
    bool Ready() override { return m_client && m_client->Connected(); }
    CSimGateway &Gateway() override { return m_gateway; }

private:
    CSimGateway m_gateway;
    std::unique_ptr<CPlainClient> m_client;
    std::thread m_reader;
};

struct SPushFigures {
    double p50 = 0, p99 = 0, rssMiB = 0, rssGrowthMiB = 0, perSecond = 0;
};

// A fresh connection's first pushes wait for its threads to get going: pushes that are not
// counted, and a pause for them to drain.
void WarmUp(CPushTarget &target) {
    for (int i = 0; i < kWarmUpPushes; ++i) target.Gateway().SendRaw(AlarmFrame(-1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Sends each frame at its due time (the last stretch waited by spinning, which sleeping
// cannot time finely enough), sampling the resident memory meanwhile.
bool Paced(CPushTarget &target, const std::vector<std::string> &frames, double perSecond,
           SPushFigures &figures) {
    WarmUp(target);
    SArrivals arrivals(frames.size());
    std::vector<BenchClock::time_point> sent(frames.size());
    g_arrivals = &arrivals;
    const double baseMiB = ResidentMiB();
    std::atomic<bool> bSampling{true};
    double peakMiB = baseMiB;
    std::thread sampler([&] {
        while (bSampling) {
            peakMiB = std::max(peakMiB, ResidentMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const BenchClock::time_point start = BenchClock::now();
    bool bSent = true;
    for (size_t i = 0; i < frames.size() && bSent; ++i) {
        const BenchClock::time_point due =
            start + std::chrono::nanoseconds(int64_t(double(i) * 1e9 / perSecond));
        const auto ahead = due - BenchClock::now();
        if (ahead > std::chrono::microseconds(200))
            std::this_thread::sleep_for(ahead - std::chrono::microseconds(150));
        while (BenchClock::now() < due) {
        }
        sent[i] = BenchClock::now();
        bSent = target.Gateway().SendRaw(frames[i]);
    }
    const bool bArrived = bSent && arrivals.WaitForAll();
    bSampling = false;
    sampler.join();
    g_arrivals = nullptr;
    std::vector<double> latencies;
    for (size_t i = 0; i < frames.size(); ++i)
        latencies.push_back(MicrosBetween(sent[i], arrivals.at[i]));
    figures.p50 = Percentile(latencies, 0.50);
    figures.p99 = Percentile(latencies, 0.99);
    figures.rssMiB = peakMiB;
    figures.rssGrowthMiB = peakMiB - baseMiB;
    return bArrived;
}

// All frames in one write: alarms per second from its start to the last arrival.
bool AsFastAsTheyGo(CPushTarget &target, const std::string &allFrames, size_t count,
                    SPushFigures &figures) {
    WarmUp(target);
    SArrivals arrivals(count);
    g_arrivals = &arrivals;
    const BenchClock::time_point start = BenchClock::now();
    const bool bArrived = target.Gateway().SendRaw(allFrames) && arrivals.WaitForAll();
    figures.perSecond =
        double(count) / std::chrono::duration<double>(BenchClock::now() - start).count();
    g_arrivals = nullptr;
    return bArrived;
}

// The same pushes to a plain receiver, then to the library; false (with the benchmark's
// error set) when some did not arrive.
template <class Run>
bool OnBothTargets(benchmark::State &state, Run run, SPushFigures &plain, SPushFigures &library) {
    {
        CPlainTarget target;
        if (!target.Ready() || !run(target, plain)) {
            state.SkipWithError("pushes missing at the plain receiver");
            return false;
        }
    }
    CLibraryTarget target;
    if (!target.Ready() || !run(target, library)) {
        state.SkipWithError("pushes missing at the callback");
        return false;
    }
    return true;
}

void BM_PushesPaced(benchmark::State &state) {
    const double perSecond = double(state.range(0));
    const std::vector<std::string> frames = AlarmFrames(size_t(perSecond));  // one second's worth
    SPushFigures library, plain;
    const auto run = [&](CPushTarget &target, SPushFigures &figures) {
        return Paced(target, frames, perSecond, figures);
    };
    for (auto _ : state)
        if (!OnBothTargets(state, run, plain, library)) return;
    state.counters["p50_us"] = library.p50;
    state.counters["p99_us"] = library.p99;
    state.counters["rss_MiB"] = library.rssMiB;
    state.counters["rss_growth_MiB"] = library.rssGrowthMiB;
    const std::string rate = std::to_string(int(perSecond / 1000)) + "k/s";
    const bool bJudged = state.range(0) == 50000;
    ReportFigure({"pushed alarm at " + rate + ", p50", library.p50, "us", "plain receiver p50",
                  plain.p50, bJudged ? EBenchTarget::ValueAtMost : EBenchTarget::None, 50});
    ReportFigure({"pushed alarm at " + rate + ", p99", library.p99, "us", "plain receiver p99",
                  plain.p99, bJudged ? EBenchTarget::ValueAtMost : EBenchTarget::None, 500});
    ReportFigure({"pushed alarms at " + rate + ", RSS growth", library.rssGrowthMiB, "MiB",
                  "plain receiver", plain.rssGrowthMiB});
}
BENCHMARK(BM_PushesPaced)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PushesAsFastAsTheyGo(benchmark::State &state) {
    std::string allFrames;
    for (const std::string &frame : AlarmFrames(kFastPushes)) allFrames += frame;
    SPushFigures library, plain;
    const auto run = [&](CPushTarget &target, SPushFigures &figures) {
        return AsFastAsTheyGo(target, allFrames, kFastPushes, figures);
    };
    for (auto _ : state)
        if (!OnBothTargets(state, run, plain, library)) return;
    state.counters["alarms_per_s"] = library.perSecond;
    ReportFigure({"pushed alarms through to the callback", library.perSecond, "alarms/s",
                  "plain receiver", plain.perSecond, EBenchTarget::ValueAtLeast, 200000});
}
BENCHMARK(BM_PushesAsFastAsTheyGo)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
