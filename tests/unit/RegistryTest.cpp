// The registry: handles, answers by SN, and the sweep's time-out pass and deletion step.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/DebugCapture.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRegistry.h"

namespace {

CHandlerRegistry &Registry() { return GetHandlerRegistry(); }

// Drives the time-out pass by hand, so ages count in passes and no clock is involved.
void RunPasses(int count) {
    for (int pass = 0; pass < count; ++pass) Registry().RunTimeoutPass();
}

// Passes until the handler leaves the live list; -1 when it is still there after `limit`.
int PassesUntilRetired(CIfHandler *pHandler, int limit) {
    // Counts from 1, so the result is the number of the pass that retired the handler.
    for (int pass = 1; pass <= limit; ++pass) {
        Registry().RunTimeoutPass();
        if (!Registry().Contains(pHandler)) return pass;
    }
    return -1;
}

// Deletion steps until `count` handlers were deleted in all; -1 when that does not come.
int StepsUntilDeleted(int count, int limit) {
    // The count is the total of deletions so far, not of those made here, so a second call has to
    // ask for a higher number.
    for (int step = 1; step <= limit; ++step) {
        Registry().RunDeletionStep();
        if (CCountedHandler::Deleted() >= count) return step;
    }
    return -1;
}

}  // namespace

TEST(RegistryTest, HandlesAreDistinctNonZeroAndFoundOnlyWhileLive) {
    CIfHandler *pFirst = AddHandler(1);
    // Both share SN 1 on purpose: the handle has to tell them apart, not the SN.
    CIfHandler *pSecond = AddHandler(1);
    EXPECT_NE(pFirst->GetHandle(), 0u);
    EXPECT_NE(pFirst->GetHandle(), pSecond->GetHandle());
    EXPECT_EQ(Registry().Hold(pFirst->GetHandle()).Get(), pFirst);
    EXPECT_FALSE(Registry().Hold(0));
    EXPECT_FALSE(Registry().Contains(nullptr));

    EXPECT_TRUE(Registry().Remove(pFirst));
    // A second removal reports false. The handler itself still exists, as removing only takes it
    // off the live list.
    EXPECT_FALSE(Registry().Remove(pFirst));
    EXPECT_FALSE(Registry().Contains(pFirst));
    EXPECT_FALSE(Registry().Hold(pFirst->GetHandle()));
    EXPECT_TRUE(Registry().Contains(pSecond));
    Registry().Retire(pFirst);
    EXPECT_TRUE(pFirst->IsClosed());
}

// An SN may be shared, so delivery walks on past the first match. It stops at a match that already
// has an answer.
TEST(RegistryTest, AnswerReachesEveryLiveHandlerWithItsSNUntilAnAnsweredOne) {
    DebugCapture debug;
    CIfHandler *pFirst = AddHandler(5);
    CIfHandler *pOther = AddHandler(6);
    CIfHandler *pSecond = AddHandler(5);
    Registry().DeliverAnswer(5, JsonOf(R"({"response":{"errorcode":1}})"));
    EXPECT_TRUE(pFirst->IsAnswered());
    EXPECT_TRUE(pSecond->IsAnswered());
    EXPECT_FALSE(pOther->IsAnswered());
    EXPECT_EQ(pSecond->GetResult(nullptr, 0, nullptr), 1);

    // A handler made later with the same SN sits behind an answered one: the walk ends there.
    CIfHandler *pLate = AddHandler(5);
    Registry().DeliverAnswer(5, JsonOf(R"({"response":{"errorcode":2}})"));
    EXPECT_FALSE(pLate->IsAnswered());
    // The first answer stands; the later errorcode 2 does not replace it.
    EXPECT_EQ(pFirst->GetResult(nullptr, 0, nullptr), 1);
    // One line although two handlers with SN 5 are answered, because the walk ends at the first of
    // them.
    EXPECT_EQ(debug.Matching("WARNING drop Repeat result: SN = 5 Json:{\"response\":{\"errorcode\":2}}").size(),
              1u);

    Registry().DeliverAnswer(77, JsonOf("{}"));  // nobody waits for it: no line
    EXPECT_EQ(debug.Matching("WARNING").size(), 1u);
}

// No timeout is set, so the default of 8 applies: seven passes leave the handler waiting and the
// next one times it out.
TEST(RegistryTest, DefaultTimeoutIsReportedOnTheEighthPassWithItsLine) {
    DebugCapture debug;
    CIfHandler *pHandler = AddHandler(31);
    pHandler->ParseCommand(JsonOf(R"({"key":"getcalendar"})"));
    RunPasses(7);
    EXPECT_FALSE(pHandler->IsTimedOut());
    EXPECT_FALSE(debug.Contains("Handler Timeout"));
    RunPasses(1);
    EXPECT_TRUE(pHandler->IsTimedOut());
    const std::vector<std::string> lines = debug.Matching("Handler Timeout: SN = 31,UseTick:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" timeout:8cur tick:"), std::string::npos) << lines[0];
    // The handler is still live after these 28 passes, so a repeated report would show here.
    RunPasses(20);
    EXPECT_EQ(debug.Matching("Handler Timeout").size(), 1u);
}

TEST(RegistryTest, AnsweredHandlerIsNeverTimedOut) {
    CIfHandler *pHandler = AddHandler(32);
    pHandler->SetTimeout(2);
    Registry().DeliverAnswer(32, JsonOf(R"({"response":{"errorcode":0}})"));
    RunPasses(5);
    EXPECT_FALSE(pHandler->IsTimedOut());
    EXPECT_EQ(pHandler->GetResult(nullptr, 0, nullptr), 0);
}

// Up to a timeout of 120 the life is 120 passes. Above that it is the timeout plus two, so 121
// gives 123 with nothing in between.
TEST(RegistryTest, LifetimeIs120PassesOrTheTimeoutPlusTwo) {
    const struct {
        uint32_t timeout;
        int retiredAt;
    } cases[] = {{8, 120}, {120, 120}, {121, 123}, {200, 202}};
    for (const auto &c : cases) {
        CIfHandler *pHandler = AddHandler(c.timeout);
        pHandler->SetTimeout(c.timeout);
        EXPECT_EQ(PassesUntilRetired(pHandler, 300), c.retiredAt) << c.timeout;
        // Retired does not mean deleted: the pointer stays valid until the deletion steps or
        // StopSweep get to it.
        EXPECT_TRUE(pHandler->IsClosed());
        EXPECT_EQ(pHandler->GetAge(), 0);
        Registry().StopSweep();  // the next case starts from empty lists
    }
}

TEST(RegistryTest, LongestTimeoutDoesNotWrapIntoAShortLife) {
    CIfHandler *pHandler = AddHandler(40);
    // In 32 bits, adding two to this value would wrap to 1, and to 0 for the value tried next;
    // either would end the life far too early.
    pHandler->SetTimeout(UINT32_MAX);
    EXPECT_EQ(PassesUntilRetired(pHandler, 200), -1);
    pHandler->SetTimeout(UINT32_MAX - 1);
    EXPECT_EQ(PassesUntilRetired(pHandler, 200), -1);
}

TEST(RegistryTest, EveryRetiredHandlerIsDeletedOnItsOwn21stStep) {
    const int kRetired = 1000;
    for (int index = 0; index < kRetired; ++index) {
        CIfHandler *pHandler = AddHandler<CCountedHandler>(41);
        Registry().Remove(pHandler);
        Registry().Retire(pHandler);
    }
    // They were all retired before the first step, so a single step has to delete every one that
    // is due. One deletion per step would run past the limit of 100.
    EXPECT_EQ(StepsUntilDeleted(kRetired, 100), 21);
    EXPECT_EQ(Registry().RetiredCount(), 0u);
}

TEST(RegistryTest, BusyRetiredHandlerHoldsBackOnlyItself) {
    CIfHandler *pFront = AddHandler<CCountedHandler>(42);
    CIfHandler *pBehind = AddHandler<CCountedHandler>(43);
    {
        // The guard keeps the front handler busy to the end of this block.
        CBusyGuard hold = Registry().Hold(pFront->GetHandle());
        // Being busy does not delay retirement: both leave the live list on the same pass.
        ASSERT_EQ(PassesUntilRetired(pBehind, 130), 120);
        EXPECT_FALSE(Registry().Contains(pFront));
        EXPECT_EQ(Registry().RetiredCount(), 2u);
        // The busy handler was added first, yet the one behind it is still deleted on time.
        EXPECT_EQ(StepsUntilDeleted(1, 60), 21);
        EXPECT_EQ(StepsUntilDeleted(2, 60), -1);
        EXPECT_EQ(Registry().RetiredCount(), 1u);
    }
    // The steps taken while it was held count as well, so the first one after the release deletes
    // it.
    EXPECT_EQ(StepsUntilDeleted(2, 1), 1);  // long past its 21 steps
}

TEST(RegistryTest, StopSweepDeletesLiveHandlersAndRetiresBusyOnes) {
    AddHandler<CCountedHandler>(50);
    CIfHandler *pBusy = AddHandler<CCountedHandler>(51);
    CBusyGuard hold = Registry().Hold(pBusy->GetHandle());
    Registry().StopSweep();
    // The idle handler is deleted at once, without any deletion step.
    EXPECT_EQ(CCountedHandler::Deleted(), 1);
    EXPECT_EQ(Registry().LiveCount(), 0u);
    EXPECT_EQ(Registry().RetiredCount(), 1u);
    EXPECT_TRUE(pBusy->IsClosed());
    // Assigning an empty guard lets the handler go, and only then may it be deleted.
    hold = CBusyGuard();
    EXPECT_EQ(StepsUntilDeleted(2, 100), 21);
}

TEST(RegistryTest, SweepThreadRunsOncePerStartAndAgainAfterAStop) {
    TimeScale fast(1000);
    for (int round = 0; round < 2; ++round) {
        // Starting twice must not need two stops: the single StopSweep below ends the sweep.
        Registry().StartSweep();
        Registry().StartSweep();
        EXPECT_TRUE(Registry().IsSweeping());
        CIfHandler *pHandler = AddHandler(60);
        pHandler->SetTimeout(3);
        // The poll count bounds the wait, so a sweep that never times the handler out fails the
        // test instead of hanging it.
        for (int poll = 0; poll < 60000 && !pHandler->IsTimedOut(); ++poll) SleepMs(100);
        EXPECT_TRUE(pHandler->IsTimedOut()) << round;
        // The handler must not be touched after this, since stopping deletes live handlers that
        // are not busy.
        Registry().StopSweep();
        EXPECT_FALSE(Registry().IsSweeping());
        EXPECT_EQ(Registry().LiveCount(), 0u);
    }
}
