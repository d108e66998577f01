#include <thread>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/SessionOptionsKit.h"
#include "common/SessionRecorder.h"
#include "session/Tarvo.h"

namespace {

// An array and not a pointer, so that sizeof gives the text's length with its terminating zero.
const char kText[] = "{\"module\":\"cmanm\",\"operation\":\"keeplive\"}";

// Polls for a condition with a generous deadline.
template <class Predicate>
bool Eventually(Predicate predicate, int seconds = 30) {
    // Counts sleeps, not time: each lasts at least 1 ms, so the real limit may be longer.
    for (int i = 0; i < seconds * 1000; ++i) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition may have come true during the last sleep.
    return predicate();
}

}  // namespace

TEST(Session, StopWithoutStartIsIdleAtOnce) {
    CTarvo session;
    session.Stop();
    EXPECT_EQ(session.GetState(), STATE_IDLE);
    EXPECT_EQ(session.SendPacket(1, SVRTYPE_CG, 0, kText, sizeof kText), RC_NOT_CONNECTED);
}

TEST(Session, SendPacketTellsTheStateItCannotSendIn) {
    CTarvo session;
    EXPECT_EQ(session.SendJsonPacket(SVRTYPE_CG, 0, kText), RC_NOT_CONNECTED);
    // No gateway address: every attempt fails, the session stays connecting.
    session.Start();
    ASSERT_TRUE(Eventually([&] { return session.GetState() == STATE_CONNECTING; }));
    EXPECT_EQ(session.SendJsonPacket(SVRTYPE_CG, 0, kText), RC_CONNECTING);
    session.Stop();
    EXPECT_EQ(session.GetState(), STATE_IDLE);
    EXPECT_EQ(session.SendJsonPacket(SVRTYPE_CG, 0, kText), RC_NOT_CONNECTED);
}

TEST(Session, SecondStartKeepsTheRunningThreads) {
    DebugCapture capture;
    SessionRecorder recorder;
    CTarvo session;
    // Set before Start, or the first notice could be missed.
    SetDefaultCallback(session, &recorder);
    session.Start();
    ASSERT_TRUE(recorder.WaitFor(CB_THREAD_START));
    session.Start();
    session.Stop();
    EXPECT_EQ(recorder.Count(CB_THREAD_START), 1u);
    EXPECT_EQ(recorder.Count(CB_THREAD_END), 1u);
    EXPECT_EQ(capture.Matching("Run connect thread!").size(), 1u);
}

TEST(Session, DestructorStopsTheThreadsFirst) {
    // Declared outside the block, so it outlives the session, whose threads may report to it until
    // the destructor is done.
    SessionRecorder recorder;
    {
        CTarvo session;
        SetDefaultCallback(session, &recorder);
        session.Start();
        ASSERT_TRUE(recorder.WaitFor(CB_THREAD_START));
    }  // no Stop: the threads must not outlive the object
    EXPECT_EQ(recorder.Kinds().back(), CB_THREAD_END);
}

// A connection ending takes its delayed tasks with it.
TEST(Session, ClosingTheSocketDropsTheDelayedTasks) {
    CTarvo session;
    static int runs = 0;
    session.AddDelayTask([](void *) { return int32_t(++runs); }, &session, 0);
    session.CloseSocket();
    for (int i = 0; i < 3; ++i) session.SweepTasks();
    EXPECT_EQ(runs, 0);
}
