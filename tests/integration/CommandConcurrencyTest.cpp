// Gateway commands from several application threads at once, blocking and by handle.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"

namespace {

// Sends commands from several threads at once and checks that no answer reaches the wrong caller.
// Before the threads start, devices d0 to d3 get their thread's number as latitude, so a thread
// handed another's answer sees a wrong number. Mismatches are counted in an atomic, which is read
// after the join.
class CommandConcurrency : public CommandSimFixture {};

const int kThreads = 4;
const int kRounds = 25;

}  // namespace

TEST_F(CommandConcurrency, EveryCallerGetsItsOwnAnswer) {
    LogIn();
    for (int t = 0; t < kThreads; ++t) {
        Json::Value gps(Json::objectValue);
        gps["lat"] = t;
        m_services.Gps().AddPosition("d" + std::to_string(t), gps);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &failures] {
            const std::string devid = "d" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                Json::Value query(Json::objectValue);
                query["block"] = 1;
                query["didl"].append(devid);
                char out[1024] = "";
                if (Cmd("getlastgps", query, nullptr, out, sizeof out) != RC_OK ||
                    JsonOf(out)["d"][0]["gps"]["lat"] != t)
                    ++failures;
                Json::Value add(Json::objectValue);
                // Ids stay distinct while there are fewer than 1000 rounds: thread 3 in round 24
                // adds 3024. The 4 * 25 calls must therefore leave 100 ids in the subscription.
                add["gidl"].append(t * 1000 + round);
                uint32_t handle = 0;
                if (Cmd("addalmsub", WithCallback(add), &handle) != RC_OK || handle == 0)
                    ++failures;
                if (Cmd(round % 2 ? "stoppushalm" : "startpushalm", Json::Value()) != RC_OK)
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The join ends only the sending. Callbacks may still be on their way, so their number is
    // waited for.
    ASSERT_TRUE(Eventually([&] { return Deliveries("addalmsub").size() == kThreads * kRounds; }));
    EXPECT_EQ(m_services.Alarms().Subscriptions(kUser)["gidl"].size(), size_t(kThreads * kRounds));
}
