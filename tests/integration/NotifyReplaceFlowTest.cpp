// Replacing the alarm notify object while alarms flow through the callback queue: the
// replacement takes effect with the next message, whatever the flow.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "api/NotifyCallback.h"
#include "common/Eventually.h"
#include "common/HandlerTestKit.h"
#include "session/CallbackMsg.h"
#include "tarvo/TarvoInterfaces.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts its calls, those that came once its replacement had been asked for, and those that
// came once the replacement had returned.
class CountingNotify : public IAlarmNotify {
public:
    void TARVO_CALL OnAlarm(const SAlarmRecord &) override {
        if (m_bReplacing) ++m_nWhileReplacing;
        if (m_bReplaced) ++m_nLate;
        ++m_nCalls;
        // An application that takes a while over each alarm: the callback thread, behind the
        // flow, goes from one call straight to the next.
        const Clock::time_point until = Clock::now() + std::chrono::microseconds(25);
        while (Clock::now() < until) {
        }
    }
    void TARVO_CALL OnAlarmDeal(const SAlarmDealRecord &) override {}

    std::atomic<bool> m_bReplacing{false};
    std::atomic<bool> m_bReplaced{false};
    std::atomic<int> m_nCalls{0};
    std::atomic<int> m_nWhileReplacing{0};
    std::atomic<int> m_nLate{0};
};

}  // namespace

TEST(NotifyReplaceFlow, NoCallAfterAReplacementReachesTheOldObjectUnderASteadyFlow) {
    const int kReplacements = 1000;
    const int kAlarmsPerMs = 50;  // 50 000 a second
    ASSERT_EQ(RunCommand("{\"key\":\"init\"}"), RC_OK);
    std::vector<std::unique_ptr<CountingNotify>> objects;
    objects.emplace_back(new CountingNotify);
    GetIAlarm()->SetNotify(objects.back().get());

    // Alarms as the connect thread queues them, for the interface objects' own callback.
    std::atomic<bool> flowing{true};
    std::thread flow([&] {
        const char alarm[] = R"([{"alarmid":"a1","devid":"d1"}])";
        const uintptr_t conn = reinterpret_cast<uintptr_t>(GetIDAConn());
        Clock::time_point next = Clock::now();
        while (flowing) {
            for (int i = 0; i < kAlarmsPerMs; ++i)
                GetTarvo().PostCallback(&NotifyCallback, conn, CB_ALARM, alarm,
                                        int32_t(sizeof alarm));
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });

    Clock::duration longest{};
    for (int i = 0; i < kReplacements; ++i) {
        CountingNotify *old = objects.back().get();
        // Replaced while it is being called.
        ASSERT_TRUE(Eventually([&] { return old->m_nCalls > 0; }));
        objects.emplace_back(new CountingNotify);
        const Clock::time_point start = Clock::now();
        old->m_bReplacing = true;
        GetIAlarm()->SetNotify(objects.back().get());
        longest = std::max(longest, Clock::now() - start);
        old->m_bReplaced = true;
    }
    ASSERT_TRUE(Eventually([&] { return objects.back()->m_nCalls > 0; }));
    flowing = false;
    flow.join();
    GetIAlarm()->SetNotify(nullptr);
    objects.back()->m_bReplaced = true;
    ASSERT_EQ(RunCommand("{\"key\":\"uninit\"}"), RC_OK);

    int late = 0, overtaken = 0;
    for (const std::unique_ptr<CountingNotify> &object : objects) {
        late += object->m_nLate;
        if (object->m_nWhileReplacing > 1) ++overtaken;
    }
    EXPECT_EQ(late, 0);
    // Only the call in progress when SetNotify was called may still reach the old object. The
    // mark is set just before the call, so a replacing thread that the scheduler holds back
    // between the two lets a few more through; a slot that starves SetNotify lets calls
    // overtake it in nearly every replacement.
    EXPECT_LE(overtaken, kReplacements / 100);
    // It waits for one call at most, not for the flow to pause.
    EXPECT_LT(longest, std::chrono::seconds(2));
}
