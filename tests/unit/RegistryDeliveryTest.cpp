// Answers and time-outs are delivered with the live list let go: the list stays free meanwhile,
// the handler being delivered to stays alive, a handler never takes an answer and a time-out at
// once, and a time-out pass paused by a delivery stays sound while the list changes under it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRegistry.h"

namespace {

CHandlerRegistry &Registry() { return GetHandlerRegistry(); }

const Json::Value kAnswer = JsonOf(R"({"response":{"errorcode":0}})");
// Only a fault makes a wait take this long.
const std::chrono::seconds kFaultBound(20);

// The first answer or time-out delivered to the handler stops at a gate until the test opens
// it; deliveries that overlap are noted, and so are the registry's looks at it.
class CGatedHandler : public CCountedHandler {
public:
    explicit CGatedHandler(uint32_t sn) : CCountedHandler(sn) {}

    void OnResponse(Json::Value answer) override {
        Arrive(m_nResponses);
        CCountedHandler::OnResponse(std::move(answer));
        Depart();
    }
    void OnTimeout() override {
        Arrive(m_nTimeouts);
        CCountedHandler::OnTimeout();
        Depart();
    }
    bool IsAnswered() override {
        Note([this] { ++m_nAnsweredLooks; });
        return CCountedHandler::IsAnswered();
    }
    void SetBusy(bool bBusy) override {
        Note([&] { m_nHolds += bBusy ? 1 : -1; });
        CCountedHandler::SetBusy(bBusy);
    }

    void Open() { Note([this] { m_bOpen = true; }); }
    // Waits until the predicate over this handler holds; false when only a fault would take
    // that long (the gate is opened then, so that the test can end).
    bool WaitUntil(const std::function<bool(const CGatedHandler &)> &predicate) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_changed.wait_for(lock, kFaultBound, [&] { return predicate(*this); })) return true;
        m_bOpen = true;
        m_changed.notify_all();
        return false;
    }

    // Read under WaitUntil, or once the deliveries are over.
    int m_nInside = 0;
    int m_nResponses = 0;
    int m_nTimeouts = 0;
    int m_nAnsweredLooks = 0;
    int m_nHolds = 0;
    bool m_bOverlapped = false;

private:
    void Note(const std::function<void()> &change) {
        std::lock_guard<std::mutex> guard(m_mutex);
        change();
        m_changed.notify_all();
    }
    void Arrive(int &count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bOverlapped = m_bOverlapped || m_nInside > 0;
        ++m_nInside;
        ++count;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bOpen; });
    }
    void Depart() {
        Note([this] { --m_nInside; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
};

bool Inside(const CGatedHandler &handler) { return handler.m_nInside > 0; }

// Runs the job on a thread of its own; false when it did not end within the fault bound.
bool EndsWhileGated(CGatedHandler &gated, const std::function<void()> &job) {
    std::future<void> done = std::async(std::launch::async, job);
    const bool bEnded = done.wait_for(kFaultBound) == std::future_status::ready;
    if (!bEnded) gated.Open();
    done.get();
    return bEnded;
}

class RegistryDeliveryTest : public ::testing::Test {
protected:
    void TearDown() override {
        Registry().StopSweep();
        for (int step = 0; step < 30; ++step) Registry().RunDeletionStep();
    }
};

}  // namespace

TEST_F(RegistryDeliveryTest, ADeliveryLeavesTheLiveListFreeAndItsHandlerAlive) {
    const struct {
        const char *name;
        bool bTimeout;
    } cases[] = {{"answer", false}, {"time-out", true}};
    for (const auto &c : cases) {
        CGatedHandler *pGated = AddHandler<CGatedHandler>(70);
        pGated->SetTimeout(1);
        std::thread deliverer([&] {
            if (c.bTimeout)
                Registry().RunTimeoutPass();
            else
                Registry().DeliverAnswer(70, kAnswer);
        });
        ASSERT_TRUE(pGated->WaitUntil(Inside)) << c.name;
        const int deletedBefore = CCountedHandler::Deleted();
        // What requests, "getresult" and "closehandle" do meanwhile, the gated handler's
        // closing and the deletion steps included.
        EXPECT_TRUE(EndsWhileGated(*pGated, [&] {
            CIfHandler *pOther = AddHandler(71);
            EXPECT_EQ(Registry().Hold(pOther->GetHandle()).Get(), pOther);
            EXPECT_TRUE(Registry().Remove(pOther));
            delete pOther;
            EXPECT_TRUE(Registry().Remove(pGated));
            Registry().Retire(pGated);
            for (int step = 0; step < 30; ++step) Registry().RunDeletionStep();
        })) << c.name;
        EXPECT_EQ(CCountedHandler::Deleted(), deletedBefore) << c.name;
        pGated->Open();
        deliverer.join();
        Registry().RunDeletionStep();
        EXPECT_EQ(CCountedHandler::Deleted(), deletedBefore + 1) << c.name;
    }
}

TEST_F(RegistryDeliveryTest, AnAnsweredHandlerIsNotTimedOutByAPassThatFoundItDue) {
    CGatedHandler *pGated = AddHandler<CGatedHandler>(72);
    pGated->SetTimeout(1);
    std::thread answer([&] { Registry().DeliverAnswer(72, kAnswer); });
    ASSERT_TRUE(pGated->WaitUntil(Inside));
    const int looksBefore = pGated->m_nAnsweredLooks;
    std::thread pass([&] { Registry().RunTimeoutPass(); });
    // The pass has looked at it under the live list and found it unanswered and due.
    EXPECT_TRUE(pGated->WaitUntil(
        [&](const CGatedHandler &handler) { return handler.m_nAnsweredLooks > looksBefore; }));
    pGated->Open();
    answer.join();
    pass.join();
    EXPECT_FALSE(pGated->m_bOverlapped);
    EXPECT_EQ(pGated->m_nTimeouts, 0);
    EXPECT_TRUE(pGated->IsAnswered());
    EXPECT_FALSE(pGated->IsTimedOut());
}

TEST_F(RegistryDeliveryTest, AnAnswerForATimedOutHandlerWaitsForTheTimeoutAndIsDropped) {
    CGatedHandler *pGated = AddHandler<CGatedHandler>(73);
    pGated->SetTimeout(1);
    std::thread pass([&] { Registry().RunTimeoutPass(); });
    ASSERT_TRUE(pGated->WaitUntil(Inside));
    std::thread answer([&] { Registry().DeliverAnswer(73, kAnswer); });
    // The answer has found the handler and holds it beside the pass.
    EXPECT_TRUE(pGated->WaitUntil([](const CGatedHandler &handler) {
        return handler.m_nHolds >= 2;
    }));
    pGated->Open();
    pass.join();
    answer.join();
    EXPECT_FALSE(pGated->m_bOverlapped);
    EXPECT_EQ(pGated->m_nTimeouts, 1);
    EXPECT_TRUE(pGated->IsTimedOut());
    EXPECT_FALSE(pGated->IsAnswered());
}

TEST_F(RegistryDeliveryTest, APassPausedByADeliveryStaysSoundWhileTheListChanges) {
    CGatedHandler *pGated = AddHandler<CGatedHandler>(74);
    pGated->SetTimeout(1);
    std::vector<CIfHandler *> old;
    for (uint32_t sn = 1; sn <= 5000; ++sn) old.push_back(AddHandler<CCountedHandler>(1000 + sn));
    std::thread pass([&] { Registry().RunTimeoutPass(); });
    // The gated time-out was found in the pass's first slice: the rest waits behind it.
    ASSERT_TRUE(pGated->WaitUntil(Inside));
    size_t firstUnaged = 0;
    while (firstUnaged < old.size() && old[firstUnaged]->GetAge() == 1) ++firstUnaged;
    ASSERT_LT(firstUnaged, old.size()) << "the pass did not pause before its end";
    // The handler the pass goes on with goes, and every second one after it.
    std::vector<CIfHandler *> kept(old.begin(), old.begin() + long(firstUnaged));
    for (size_t index = firstUnaged; index < old.size(); ++index) {
        if ((index - firstUnaged) % 2 == 0) {
            ASSERT_TRUE(Registry().Remove(old[index]));
            delete old[index];
        } else {
            kept.push_back(old[index]);
        }
    }
    std::vector<CIfHandler *> added;
    for (uint32_t sn = 1; sn <= 100; ++sn) added.push_back(AddHandler(9000 + sn));
    pGated->Open();
    pass.join();
    for (CIfHandler *pHandler : kept) ASSERT_EQ(pHandler->GetAge(), 1) << pHandler->GetSN();
    for (CIfHandler *pHandler : added) ASSERT_EQ(pHandler->GetAge(), 0) << pHandler->GetSN();
    EXPECT_EQ(pGated->m_nTimeouts, 1);
}
