#include <gtest/gtest.h>

#include "support/Lock.h"
#include "support/YieldingLock.h"

#ifdef TARVO_LOCK_RANKS

namespace {

void TakeInOrder(CLock &first, CLock &second) {
    CAutoLock outer(&first);
    CAutoLock inner(&second);
}

}  // namespace

TEST(LockRanks, OrderKeptPasses) {
    CLock outer(ELockRank::SessionLife);
    CLock inner(ELockRank::SendBuffer);
    CLock leaf(ELockRank::DebugSink);
    TakeInOrder(outer, inner);
    // A held lock taken again, below a lock of a higher rank, and guards ending out of order.
    outer.Enter();
    inner.Enter();
    outer.Enter();
    leaf.Enter();
    outer.Leave();
    inner.Leave();
    leaf.Leave();
    outer.Leave();
    // Nothing is held any more: any rank may come first.
    TakeInOrder(inner, leaf);
}

TEST(LockRanks, BreachStopsWithBothNames) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        ELockRank held, taken;
        const char *message;
    } cases[] = {
        {ELockRank::SendBuffer, ELockRank::SessionLife,
         "taking \"session life\" while holding \"send buffer\""},
        {ELockRank::HandlerResult, ELockRank::HandlerResult,
         "taking \"handler result\" while holding \"handler result\""},
    };
    for (const auto &c : cases) {
        CLock held(c.held);
        CLock taken(c.taken);
        EXPECT_DEATH(TakeInOrder(held, taken), c.message) << LockRankName(c.taken);
    }
}

TEST(LockRanks, YieldingLockIsRanked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CYieldingLock live(ELockRank::LiveHandlers);
    CLock delivery(ELockRank::Delivery);
    EXPECT_DEATH(
        {
            CYieldingLock::CGuard guard(live);
            CAutoLock inner(&delivery);
        },
        "taking \"delivery\" while holding \"live handlers\"");
}

TEST(LockRanks, ApplicationCodeRunsWithNoLockHeld) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CheckNoLockHeld("calling the application");
    CLock queue(ELockRank::CallbackQueue);
    EXPECT_DEATH(
        {
            CAutoLock guard(&queue);
            CheckNoLockHeld("calling the application");
        },
        "calling the application while holding \"callback queue\"");
}

#endif
