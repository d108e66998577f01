// Answers, time-outs, "getresult" and "closehandle" racing on the same handles while the
// sweep runs fast: nothing may be used after it was deleted, nothing deleted twice.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRegistry.h"
#include "handlers/OffLineAlmHandler.h"
#include "handlers/StreamHandlers.h"
#include "support/Thread.h"

namespace {

const int kHandlers = 3000;
const int kOperations = 20000;
// Operations aim at the newest handlers, so that they meet on the same ones.
const uint32_t kSpread = 8;

class HandlerStressTest : public ::testing::Test {
protected:
    void SetUp() override { GetHandlerRegistry().StartSweep(); }
    void TearDown() override { GetHandlerRegistry().StopSweep(); }

    // Each worker goes on at least as long as handlers are being made.
    bool Going(int done) {
        while (!m_bStart) std::this_thread::yield();
        return done < kOperations || !m_bCreated;
    }

    // One of the newest SNs (the SN of handler n is n).
    uint32_t Recent(std::mt19937 &random) {
        const uint32_t newest = m_nNewest.load();
        std::uniform_int_distribution<uint32_t> pick(newest > kSpread ? newest - kSpread : 1,
                                                     newest + 1);
        return pick(random);
    }

    void Create() {
        const HandlerMaker makers[] = {
            &MakeHandler<CIfHandler>, &MakeHandler<COffLineAlmHandler>,
            &MakeHandler<CRecvPushHandler>};
        while (!m_bStart) std::this_thread::yield();
        for (uint32_t sn = 1; sn <= kHandlers; ++sn) {
            CBusyGuard hold;
            CIfHandler *pHandler = makers[sn % 3](GetHandlerRegistry(), sn, hold);
            pHandler->ParseCommand(JsonOf(R"({"key":"stress","param":{"timeout":)" +
                                          std::to_string(sn % 4) + "}}"));
            m_nNewest = sn;
        }
        m_bCreated = true;
    }
    void Answer(unsigned seed) {
        std::mt19937 random(seed);
        const Json::Value answers[] = {JsonOf(R"({"response":{"errorcode":0,"d":[{"a":1}]}})"),
                                       JsonOf(R"({"response":{"errorcode":5}})")};
        for (int i = 0; Going(i); ++i) {
            const uint32_t sn = Recent(random);
            // Every third request is never answered: it is left to time out.
            if (sn % 3 != 0) GetHandlerRegistry().DeliverAnswer(sn, answers[i % 2]);
        }
    }
    // Handles equal SNs here: both count from 1 in creation order.
    void GetResults(unsigned seed) {
        std::mt19937 random(seed);
        char buffer[256];
        int32_t extra;
        for (int i = 0; Going(i); ++i) {
            const std::string more = i % 16 == 0 ? ",\"block\":1,\"time\":1" : "";
            const int32_t result =
                RunCommand(HandleCommand("getresult", Recent(random), more), buffer, sizeof buffer, &extra);
            EXPECT_TRUE(result == 0 || result == 5 || result == RC_NO_RESULT ||
                        result == RC_BAD_HANDLE || result == RC_TIMEOUT)
                << result;
        }
    }
    void CloseHandles(unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; Going(i * 4); ++i) {
            const int32_t result = RunCommand(HandleCommand("closehandle", Recent(random)));
            EXPECT_TRUE(result == RC_OK || result == RC_BAD_HANDLE) << result;
        }
    }

    size_t TimeoutsDelivered() {
        size_t count = 0;
        for (const std::string &text : m_session.Texts(CB_RESULT))
            count += text.find("waitting timeout!") != std::string::npos;
        return count;
    }

    HandlerSession m_session;
    std::atomic<uint32_t> m_nNewest{0};
    std::atomic<bool> m_bStart{false};
    std::atomic<bool> m_bCreated{false};
};

}  // namespace

TEST_F(HandlerStressTest, AnswersTimeoutsGetResultAndCloseHandleOnTheSameHandles) {
    TimeScale fast(1000);  // a sweep pass about every millisecond
    std::vector<std::thread> threads;
    threads.emplace_back([this] { Create(); });
    threads.emplace_back([this] { Answer(1); });
    threads.emplace_back([this] { Answer(2); });
    threads.emplace_back([this] { GetResults(3); });
    threads.emplace_back([this] { GetResults(4); });
    threads.emplace_back([this] { CloseHandles(5); });
    threads.emplace_back([this] { CloseHandles(6); });
    m_bStart = true;
    for (std::thread &thread : threads) thread.join();
    // The sweep still runs: the unanswered requests that were not closed time out.
    for (int poll = 0; poll < 3000 && TimeoutsDelivered() == 0; ++poll) SleepMs(10000);
    EXPECT_GT(TimeoutsDelivered(), 0u);

    GetHandlerRegistry().StopSweep();
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
    for (uint32_t handle = 1; handle <= kHandlers; ++handle)
        ASSERT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_BAD_HANDLE) << handle;
    EXPECT_TRUE(m_session.Flush());
}
