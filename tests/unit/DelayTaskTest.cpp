/*
 * Checks delayed tasks by counting sweeps instead of waiting for time to pass. Each task function
 * appends its own number to a shared run list, so the list shows both which tasks ran and in what
 * order.
 */
#include <vector>

#include <gtest/gtest.h>

#include "session/Tarvo.h"

namespace {

std::vector<int> g_runs;

int32_t RunFirst(CTarvo *) {
    g_runs.push_back(1);
    return 0;
}

int32_t RunSecond(CTarvo *) {
    g_runs.push_back(2);
    return 0;
}

// Adds another task while the sweep runs, as a failed re-registration does.
int32_t AddFollowUp(CTarvo *owner) {
    g_runs.push_back(3);
    owner->AddDelayTask(&RunFirst, owner, 0);
    return 0;
}

// Sweeps until the run list has `count` entries; the number of sweeps it took.
int SweepsUntil(CTarvo &session, size_t count, int limit = 100) {
    // Counting starts at 1 so the result is the number of sweeps made; -1 means the limit was
    // reached first.
    for (int sweeps = 1; sweeps <= limit; ++sweeps) {
        session.SweepTasks();
        if (g_runs.size() >= count) return sweeps;
    }
    return -1;
}

class DelayTaskTest : public ::testing::Test {
protected:
    // The run list is global and outlives the fixture, while the session is new for each test.
    void SetUp() override { g_runs.clear(); }
    CTarvo m_session;
};

}  // namespace

TEST_F(DelayTaskTest, DelayOf15RunsOnThe16thSweepOnce) {
    m_session.AddDelayTask(&RunFirst, &m_session, 15);
    EXPECT_EQ(SweepsUntil(m_session, 1), 16);
    // Twenty more sweeps exceed the 16 a repeating task would need to show up again.
    for (int i = 0; i < 20; ++i) m_session.SweepTasks();
    EXPECT_EQ(g_runs.size(), 1u);
}

TEST_F(DelayTaskTest, DueTasksRunInOrderAndLaterOnesWait) {
    m_session.AddDelayTask(&RunSecond, &m_session, 2);
    m_session.AddDelayTask(&RunFirst, &m_session, 0);
    m_session.AddDelayTask(&RunFirst, &m_session, 2);
    m_session.SweepTasks();
    EXPECT_EQ(g_runs, (std::vector<int>{1}));
    m_session.SweepTasks();
    m_session.SweepTasks();
    // Sweep 1 runs the task with delay 0, sweep 2 none, and sweep 3 both tasks with delay 2, in
    // the order they were added.
    EXPECT_EQ(g_runs, (std::vector<int>{1, 2, 1}));
}

TEST_F(DelayTaskTest, TaskAddedByARunningTaskWaitsForTheNextSweep) {
    m_session.AddDelayTask(&AddFollowUp, &m_session, 0);
    m_session.SweepTasks();
    // The follow-up has delay 0 and would already be due, yet it must not join the sweep that is
    // running.
    EXPECT_EQ(g_runs, (std::vector<int>{3}));
    m_session.SweepTasks();
    EXPECT_EQ(g_runs, (std::vector<int>{3, 1}));
}

TEST_F(DelayTaskTest, ClearingAndClosingDropTasksUnrun) {
    m_session.AddDelayTask(&RunFirst, &m_session, 0);
    m_session.ClearTasks();
    m_session.AddDelayTask(&RunFirst, &m_session, 0);
    m_session.CloseSocket();  // a connection ending takes its tasks with it
    m_session.AddDelayTask(&RunFirst, nullptr, 0);  // no owner: dropped when due
    m_session.AddDelayTask(nullptr, &m_session, 0);
    // One sweep is enough for a delay of 0, so five leave no doubt that the tasks were dropped.
    for (int i = 0; i < 5; ++i) m_session.SweepTasks();
    EXPECT_TRUE(g_runs.empty());
}
