// tarvo-soak: a logged-in session through reconnect after reconnect, then under a steady load
// of requests, web queries and alarms for a simulated hour, all on the test clock. Prints what the process
// holds (RSS, heap in use, threads, open descriptors) before and after, and fails when any of
// it grew past a small allowance. --short: 100 reconnects and ten simulated minutes.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessFigures.h"
#include "SoakPeer.h"
#include "api/LibraryObjects.h"
#include "common/Eventually.h"
#include "gateway/SimLoginService.h"
#include "handlers/HandlerRegistry.h"
#include "platform/Platform.h"
#include "session/Tarvo.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"

namespace {

const char kUser[] = "soak";
const char kPassword[] = "pw-of-the-soak";
const char kWebKey[] = "web-key-of-the-soak";

// Reconnects need a second each by design; on this clock they take a millisecond.
const uint32_t kReconnectClock = 1000;
// The load's clock: a request's handler lives 120 passes, 1.2 s here.
const uint32_t kLoadClock = 100;
const int kLoadThreads = 4;

// What may grow between the start and the end.
const size_t kRssAllowanceKiB = 4096;
const size_t kHeapAllowanceBytes = 1024 * 1024;

std::atomic<size_t> g_connected{0};
std::atomic<size_t> g_alarms{0};
std::atomic<size_t> g_results{0};
std::atomic<size_t> g_requests{0};
std::atomic<size_t> g_webQueries{0};
std::atomic<size_t> g_flushes{0};

// A kind that nothing of the library posts: once it arrives, all posted before it has.
const int32_t kFlushKind = 9999;

void TARVO_CALL OnCallback(uintptr_t, int32_t kind, const void *, int32_t) {
    if (kind == CB_CONNECTED) ++g_connected;
    if (kind == CB_ALARM) ++g_alarms;
    if (kind == CB_RESULT) ++g_results;
    if (kind == kFlushKind) ++g_flushes;
}

int32_t Run(const std::string &command, uint32_t *pulRet = nullptr, char *pOutBuf = nullptr,
            uint32_t nOutBufSize = 0) {
    return TARVO_JsonCommand(command.c_str(), pulRet, pOutBuf, nOutBufSize, nullptr);
}

const std::string kBlockingRequest =
    R"({"key":"getlastgps","param":{"didl":["BUS-101"],"block":1,"timeout":5}})";

bool LoggedInAndAnswering() {
    return GetTarvo().IsLoggedIn() && Run(kBlockingRequest) == RC_OK;
}

// One reconnect: the peer drops the connection, the session connects, logs in and answers.
bool Reconnect(CSoakPeer &peer, bool bFullLogin) {
    peer.SetFullLoginOnReconnect(bFullLogin);
    const size_t connected = g_connected;
    peer.DropConnections();
    return Eventually([&] { return g_connected > connected; }) && Eventually(LoggedInAndAnswering);
}

bool Reconnects(CSoakPeer &peer, int cycles) {
    plat::SetTimeScale(kReconnectClock);
    for (int i = 0; i < cycles; ++i)
        if (!Reconnect(peer, i % 10 == 0)) {
            std::cerr << "reconnect " << i << " did not come back\n";
            return false;
        }
    return true;
}

// A month's recordings from the peer's web side, each query on a thread and a connection of
// its own.
std::string WebQueryParam(const CSoakPeer &peer) {
    return R"({"svrip":"127.0.0.1","svrport":)" + std::to_string(peer.WebPort()) +
           R"(,"key":")" + kWebKey +
           R"(","terid":"BUS-101","starttime":"2024-05-01 00:00:00","endtime":"2024-05-31 23:59:59")";
}

// Requests and web queries of every form from a few threads, alarms from the peer, for this
// long on the clock; with `bLargeFrame`, one frame of 24 MiB halfway.
void Load(CSoakPeer &peer, uint32_t simulatedSeconds, bool bLargeFrame) {
    plat::SetTimeScale(kLoadClock);
    std::atomic<bool> stop{false};
    const std::string callback =
        R"("callback":)" + std::to_string(reinterpret_cast<uintptr_t>(&OnCallback)) + "}}";
    const std::string byCallback = R"({"key":"getlastgps","param":{"didl":["BUS-101"],)" + callback;
    const std::string webByCallback =
        R"({"key":"query_recmonth","param":)" + WebQueryParam(peer) + "," + callback;
    const std::string webBlocking = R"({"key":"query_recmonth","param":)" +
                                    WebQueryParam(peer) + R"(,"block":1,"timeout":5}})";
    std::vector<std::thread> threads;
    for (int i = 0; i < kLoadThreads; ++i)
        threads.emplace_back([&] {
            char answer[4096];
            while (!stop) {
                Run(byCallback);
                Run(kBlockingRequest, nullptr, answer, sizeof answer);
                uint32_t handle = 0;
                Run(R"({"key":"getlastgps","param":{"didl":["BUS-101"]}})", &handle);
                const std::string param = R"({"handle":)" + std::to_string(handle);
                Run(R"({"key":"getresult","param":)" + param + R"(,"block":1,"time":5}})",
                    nullptr, answer, sizeof answer);
                Run(R"({"key":"closehandle","param":)" + param + "}}");
                g_requests += 3;
                Run(webByCallback);
                Run(webBlocking, nullptr, answer, sizeof answer);
                g_webQueries += 2;
                // The application's own pace: a few hundred requests a second in all.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    const uint32_t start = plat::TickMs();
    while (plat::TickMs() - start < simulatedSeconds * 1000) {
        if (bLargeFrame && plat::TickMs() - start >= simulatedSeconds * 500) {
            peer.PushLargeNotice();
            bLargeFrame = false;
        }
        peer.PushAlarms();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread &thread : threads) thread.join();
}

// Waits until every handler of a request has been retired and freed (a minute at most: freeing
// them one by one would take hours) and the callbacks queued so far have been called.
bool Settle(size_t liveHandlers) {
    plat::SetTimeScale(kLoadClock);
    bool bSettled = Eventually([&] {
        return GetHandlerRegistry().LiveCount() <= liveHandlers &&
               GetHandlerRegistry().RetiredCount() == 0;
    });
    const size_t flushes = g_flushes;
    GetTarvo().PostCallback(&OnCallback, 0, kFlushKind, nullptr, 0);
    bSettled = Eventually([&] { return g_flushes > flushes; }) && bSettled;
    plat::SetTimeScale(1);
    if (!bSettled)
        std::cout << "handlers never settled: " << GetHandlerRegistry().LiveCount() << " live, "
                  << GetHandlerRegistry().RetiredCount() << " retired\n";
    return bSettled;
}

bool Grew(const char *what, size_t start, size_t end, size_t allowance) {
    if (end <= start + allowance) return false;
    std::cout << what << " grew from " << start << " to " << end << " (allowance " << allowance
              << ")\n";
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const bool bShort = argc > 1 && strcmp(argv[1], "--short") == 0;
    const int cycles = bShort ? 100 : 1000;
    const uint32_t simulatedSeconds = bShort ? 600 : 3600;

    UseOneHeapArena();
    // The peer first: no thread of the library runs yet.
    CSoakPeer peer;
    if (!peer.Start(kUser, kPassword, kWebKey)) {
        std::cerr << "the soak's gateway did not start\n";
        return 1;
    }
    Json::Value login = SimLoginCommand(peer.Port(), kUser, kPassword,
                                        reinterpret_cast<uintptr_t>(&OnCallback), 0);
    login["param"]["block"] = 1;
    if (Run(R"({"key":"init"})") != RC_OK || Run(WriteCompactJson(login)) != RC_OK) {
        std::cerr << "no login\n";
        return 1;
    }
    Run(R"({"key":"startrecvalm","param":{"type":1}})");
    Run(R"({"key":"dyngpssub","param":{"didl":["BUS-101"]}})");
    Run(R"({"key":"recvdevonline"})");

    // Warm up, so that what is made once (log folder, thread stacks, arenas) is in the start.
    if (!Reconnects(peer, 10)) return 1;
    // The streams' handlers: what stays live once every request has ended.
    const size_t liveHandlers = GetHandlerRegistry().LiveCount();
    Load(peer, 30, false);
    if (!Settle(liveHandlers)) return 1;
    const SProcessFigures start = MeasureProcess();
    std::cout << "start: " << start << "\n";

    const auto began = std::chrono::steady_clock::now();
    if (!Reconnects(peer, cycles)) return 1;
    std::cout << cycles << " reconnects (one in ten with a full login and its replay)\n";
    const size_t alarms = g_alarms, results = g_results, requests = g_requests,
                 webQueries = g_webQueries;
    Load(peer, simulatedSeconds, true);
    std::cout << simulatedSeconds << " simulated seconds of load: " << g_requests - requests
              << " requests and " << g_webQueries - webQueries << " web queries ("
              << g_results - results << " answered by callback), " << g_alarms - alarms
              << " alarms delivered, one frame of 24 MiB\n";
    if (!Settle(liveHandlers)) return 1;
    const SProcessFigures end = MeasureProcess();
    std::cout << "end:   " << end << "\n";
    std::cout << "took " << std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::steady_clock::now() - began)
                                .count()
              << " s\n";

    Run(R"({"key":"logoutserver"})");
    Run(R"({"key":"uninit"})");
    // Each one is checked and reported, whatever the others gave.
    bool bGrew = Grew("RSS (KiB)", start.nRssKiB, end.nRssKiB, kRssAllowanceKiB);
    bGrew |= Grew("heap in use (bytes)", start.nHeapBytes, end.nHeapBytes, kHeapAllowanceBytes);
    bGrew |= Grew("threads", start.nThreads, end.nThreads, 0);
    bGrew |= Grew("open descriptors", start.nDescriptors, end.nDescriptors, 0);
    std::cout << (bGrew ? "soak: GREW\n" : "soak: flat\n");
    return bGrew ? 1 : 0;
}
