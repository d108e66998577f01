// Delayed tasks on their own: each operation runs with the context it was added with.
#include <vector>

#include <gtest/gtest.h>

#include "common/TimeScale.h"
#include "session/DelayTasks.h"
#include "support/Thread.h"

namespace {

// What the tasks run on: the runs they record, and the tasks, for a task that adds another.
struct SRuns {
    CDelayTasks tasks;
    std::vector<int> order;
};

SRuns &RunsOf(void *context) { return *static_cast<SRuns *>(context); }

int32_t RunFirst(void *context) {
    RunsOf(context).order.push_back(1);
    return 0;
}

int32_t RunSecond(void *context) {
    RunsOf(context).order.push_back(2);
    return 0;
}

// Adds another task while the sweep runs, as a failed re-registration does.
int32_t AddFollowUp(void *context) {
    SRuns &runs = RunsOf(context);
    runs.order.push_back(3);
    runs.tasks.Add(&RunFirst, context, 0);
    return 0;
}

// Sweeps until `count` runs are recorded; the number of sweeps it took.
int SweepsUntil(SRuns &runs, size_t count, int limit = 100) {
    for (int sweeps = 1; sweeps <= limit; ++sweeps) {
        runs.tasks.Sweep();
        if (runs.order.size() >= count) return sweeps;
    }
    return -1;
}

}  // namespace

TEST(DelayTasks, DelayOf15RunsOnThe16thSweepOnce) {
    SRuns runs;
    runs.tasks.Add(&RunFirst, &runs, 15);
    EXPECT_EQ(SweepsUntil(runs, 1), 16);
    for (int i = 0; i < 20; ++i) runs.tasks.Sweep();
    EXPECT_EQ(runs.order.size(), 1u);
}

TEST(DelayTasks, DueTasksRunInOrderAndLaterOnesWait) {
    SRuns runs;
    runs.tasks.Add(&RunSecond, &runs, 2);
    runs.tasks.Add(&RunFirst, &runs, 0);
    runs.tasks.Add(&RunFirst, &runs, 2);
    runs.tasks.Sweep();
    EXPECT_EQ(runs.order, (std::vector<int>{1}));
    runs.tasks.Sweep();
    runs.tasks.Sweep();
    EXPECT_EQ(runs.order, (std::vector<int>{1, 2, 1}));
}

TEST(DelayTasks, TaskAddedByARunningTaskWaitsForTheNextSweep) {
    SRuns runs;
    runs.tasks.Add(&AddFollowUp, &runs, 0);
    runs.tasks.Sweep();
    EXPECT_EQ(runs.order, (std::vector<int>{3}));
    runs.tasks.Sweep();
    EXPECT_EQ(runs.order, (std::vector<int>{3, 1}));
}

TEST(DelayTasks, ClearingDropsTasksUnrunAndSoDoesAMissingOperationOrContext) {
    SRuns runs;
    runs.tasks.Add(&RunFirst, &runs, 0);
    runs.tasks.Clear();
    runs.tasks.Add(&RunFirst, nullptr, 0);
    runs.tasks.Add(nullptr, &runs, 0);
    for (int i = 0; i < 5; ++i) runs.tasks.Sweep();
    EXPECT_TRUE(runs.order.empty());
    // Cleared tasks leave no trace: the next task waits its own delay only.
    runs.tasks.Add(&RunSecond, &runs, 1);
    EXPECT_EQ(SweepsUntil(runs, 1), 2);
}

// Swept once a second of the tick, as the connect thread does, a delay of 15 passes runs the
// task 16 seconds after it was added: under the test clock, in milliseconds of real time.
TEST(DelayTasks, SweptEachSecondADelayOf15TakesSixteenSeconds) {
    TimeScale fast(1000);
    SRuns runs;
    const uint32_t added = GetTick();
    runs.tasks.Add(&RunFirst, &runs, 15);
    uint32_t lastSweep = added;
    while (runs.order.empty() && GetTick() - added < 120000) {
        SleepMs(100);
        if (GetTick() - lastSweep < 1000) continue;
        lastSweep = GetTick();
        runs.tasks.Sweep();
    }
    ASSERT_EQ(runs.order.size(), 1u);
    const uint32_t spent = lastSweep - added;
    EXPECT_GE(spent, 16000u);
    EXPECT_LT(spent, 60000u);
}
