// Non-blocking "getlastgps" answered by callback with 1, 100 and 10 000 requests outstanding
// at any time, against a plain client that keeps as many of the library's frames in flight to
// the same simulator: requests per second, and each request's time to its answer.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "BenchReport.h"
#include "BenchSession.h"
#include "BenchStats.h"
#include "FloorPeers.h"
#include "support/Json.h"

namespace {

// When each request was sent and answered, and how many answers came; the sender waits while
// its window is full.
struct SInFlight {
    // One slot per request, sized up front so that the sending and answering threads can write
    // their own elements without the vectors ever reallocating.
    std::vector<BenchClock::time_point> sent, answered;
    std::atomic<size_t> nAnswered{0};
    // Lets Answer skip the mutex while the sender is not waiting, which keeps the cost of an
    // answer low.
    std::atomic<bool> bWaiting{false};
    std::mutex mutex;
    std::condition_variable changed;

    explicit SInFlight(size_t total) : sent(total), answered(total) {}
    void Answer(size_t index) {
        // An index outside the run is not stored, yet the answer still counts. The time is written
        // before the count goes up, so a sender that sees the new count also sees the time.
        if (index < answered.size()) answered[index] = BenchClock::now();
        ++nAnswered;
        if (bWaiting) {
            std::lock_guard<std::mutex> guard(mutex);
            changed.notify_one();
        }
    }
    // Until fewer than `window` requests are unanswered; false after 30 s without an answer.
    bool WaitForRoom(size_t sentSoFar, size_t window) {
        // The deadline is fixed on entry; answers that arrive meanwhile do not extend it.
        const BenchClock::time_point giveUp = BenchClock::now() + std::chrono::seconds(30);
        // With a window of 100 and 250 sent, 150 answers leave 100 open and the loop waits; the
        // 151st makes room.
        while (sentSoFar - nAnswered >= window) {
            std::unique_lock<std::mutex> lock(mutex);
            bWaiting = true;
            // A notification can fall between the check of the count and this wait, so the wait is
            // capped at 1 ms and the loop checks the count again.
            changed.wait_for(lock, std::chrono::milliseconds(1));
            bWaiting = false;
            if (BenchClock::now() > giveUp) return false;
        }
        return true;
    }
    std::vector<double> Latencies() const {
        std::vector<double> latencies;
        // Meaningful only when every request was answered: an untouched slot still holds the
        // default time point.
        for (size_t i = 0; i < sent.size(); ++i)
            latencies.push_back(MicrosBetween(sent[i], answered[i]));
        return latencies;
    }
};

// The callback gets no pointer to the run, only an index, so the current run is reached through
// this global. LibraryRun sets it before the first send.
SInFlight *g_inFlight = nullptr;

void TARVO_CALL OnAnswer(uintptr_t index, int32_t kind, const void *, int32_t) {
    // Other kinds are ignored and so do not free a place in the window.
    if (kind == 10 && g_inFlight) g_inFlight->Answer(size_t(index));
}

struct SFlightFigures {
    double perSecond = 0, p50 = 0, p99 = 0;
};

SFlightFigures FiguresOf(SInFlight &flight, BenchClock::time_point start) {
    SFlightFigures figures;
    // The clock is read before the latencies are gathered, so that work does not lower the rate.
    // Callers should come here straight after their last wait.
    figures.perSecond = double(flight.sent.size()) /
                        std::chrono::duration<double>(BenchClock::now() - start).count();
    std::vector<double> latencies = flight.Latencies();
    figures.p50 = Percentile(latencies, 0.50);
    figures.p99 = Percentile(latencies, 0.99);
    return figures;
}

bool LibraryRun(size_t window, size_t total, SFlightFigures &figures) {
    std::vector<std::string> commands;
    // All commands are written out before the clock starts, which keeps building the JSON out of
    // the measured time.
    for (size_t i = 0; i < total; ++i) {
        Json::Value command(Json::objectValue);
        command["key"] = "getlastgps";
        command["param"]["didl"].append("d1");
        // The callback's address travels as an integer inside the JSON, and userdata carries the
        // slot number that OnAnswer receives as its index.
        command["param"]["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&OnAnswer));
        command["param"]["userdata"] = Json::UInt64(i);
        commands.push_back(WriteCompactJson(command));
    }
    SInFlight flight(total);
    g_inFlight = &flight;
    const BenchClock::time_point start = BenchClock::now();
    bool bDone = true;
    for (size_t i = 0; i < total && bDone; ++i) {
        // Room is awaited before the send time is taken, so time spent held back by a full window
        // is not part of the request's latency.
        bDone = flight.WaitForRoom(i, window);
        flight.sent[i] = BenchClock::now();
        bDone = bDone && RunCommand(commands[i]) == RC_OK;
    }
    // A window of 1 means waiting until nothing is unanswered.
    bDone = bDone && flight.WaitForRoom(total, 1);
    figures = FiguresOf(flight, start);
    // Cleared before the local flight goes away, so a later callback finds null instead of a
    // dangling pointer.
    g_inFlight = nullptr;
    return bDone;
}

bool PlainRun(uint16_t port, const std::string &request, size_t window, size_t total,
              SFlightFigures &figures) {
    CPlainClient client(port);
    std::vector<std::string> frames;
    // Sequence numbers start at 1 and slots at 0, so the reader turns answer number 1 into slot 0.
    for (size_t i = 0; i < total; ++i) frames.push_back(WithSn(request, uint32_t(i + 1)));
    SInFlight flight(total);
    std::thread reader([&] {
        uint32_t sn = 0;
        for (size_t i = 0; i < total && client.ReadFrame(sn); ++i) flight.Answer(size_t(sn - 1));
    });
    const BenchClock::time_point start = BenchClock::now();
    bool bDone = client.Connected();
    for (size_t i = 0; i < total && bDone; ++i) {
        bDone = flight.WaitForRoom(i, window);
        flight.sent[i] = BenchClock::now();
        bDone = bDone && client.Send(frames[i]);
    }
    bDone = bDone && flight.WaitForRoom(total, 1);
    figures = FiguresOf(flight, start);
    // The reader uses client and flight by reference, so it has to finish before they are
    // destroyed.
    reader.join();
    return bDone;
}

void BM_OutstandingRequests(benchmark::State &state) {
    const size_t window = size_t(state.range(0));
    const size_t total = window == 1 ? 3000 : window == 100 ? 30000 : 60000;
    CBenchSession session;
    // The library's own frame is captured once and replayed by the plain client with new sequence
    // numbers. An empty string stands for failure here.
    const std::string request = session.Ready() ? session.FrameOf(kBlockingLastGps) : "";
    if (request.empty()) {
        state.SkipWithError("no session at the simulator");
        return;
    }
    SBenchSimulator plainSim;
    SFlightFigures library, plain;
    for (auto _ : state) {
        // The plain run goes first, and if it fails the library run is skipped. Either failure
        // returns before any figure is reported.
        if (!PlainRun(plainSim.gateway.Port(), request, window, total, plain) ||
            !LibraryRun(window, total, library)) {
            state.SkipWithError("answers missing");
            return;
        }
    }
    state.counters["per_s"] = library.perSecond;
    state.counters["p50_us"] = library.p50;
    state.counters["p99_us"] = library.p99;
    state.counters["plain_per_s"] = plain.perSecond;
    const std::string name = std::to_string(window) + " outstanding";
    ReportFigure({"getlastgps by callback, " + name, library.perSecond, "req/s",
                  "plain client, " + name, plain.perSecond});
    ReportFigure({"getlastgps by callback, " + name + ", p50", library.p50, "us",
                  "plain client p50", plain.p50});
    ReportFigure({"getlastgps by callback, " + name + ", p99", library.p99, "us",
                  "plain client p99", plain.p99});
}
BENCHMARK(BM_OutstandingRequests)
    ->Arg(1)
    ->Arg(100)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
