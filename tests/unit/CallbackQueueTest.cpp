#include <cstring>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "common/SessionRecorder.h"
#include "session/Tarvo.h"

namespace {

// A session whose threads run with no gateway to reach: only the callback thread matters.
class CallbackQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_session.SetDefaultCallback(&SessionRecorder::Callback, m_recorder.UserData());
    }
    void TearDown() override { m_session.Stop(); }

    SessionRecorder m_recorder;
    CTarvo m_session;
};

}  // namespace

TEST_F(CallbackQueueTest, NullCallbackQueuesNothing) {
    m_session.PostCallback(nullptr, m_recorder.UserData(), 12, "x", 2);
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 10, nullptr, 0);
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(10));
    EXPECT_EQ(m_recorder.Kinds(), (std::vector<int32_t>{CB_THREAD_START, 10}));
}

TEST_F(CallbackQueueTest, DataIsAPrivateCopy) {
    m_session.Start();
    char producer[25];
    memset(producer, 'a', sizeof producer);
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 10, producer,
                           int32_t(sizeof producer));
    memset(producer, 'b', sizeof producer);  // the producer's buffer is its own again
    ASSERT_TRUE(m_recorder.WaitFor(10));
    const SessionRecorder::Call call = m_recorder.Calls().back();
    EXPECT_EQ(call.length, 25);
    EXPECT_EQ(call.data, std::string(25, 'a'));
}

TEST_F(CallbackQueueTest, TwoProducersDeliveredInOrderOneAtATimeOnOneThread) {
    const int perThread = 500;
    m_session.Start();
    auto produce = [&](char tag) {
        for (int i = 0; i < perThread; ++i) {
            std::string text = tag + std::to_string(i);
            m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 10,
                                   text.c_str(), int32_t(text.size() + 1));
        }
    };
    std::thread first(produce, 'a'), second(produce, 'b');
    first.join();
    second.join();
    ASSERT_TRUE(m_recorder.WaitFor(10, 2 * perThread));

    std::map<char, int> next;
    std::thread::id deliverer = m_recorder.Calls().front().thread;
    for (const SessionRecorder::Call &call : m_recorder.Calls()) {
        EXPECT_EQ(call.thread, deliverer);
        if (call.kind != 10) continue;
        const char tag = call.data[0];
        EXPECT_EQ(std::stoi(call.data.substr(1)), next[tag]++) << call.data;
    }
    EXPECT_EQ(next['a'], perThread);
    EXPECT_EQ(next['b'], perThread);
    EXPECT_NE(deliverer, std::this_thread::get_id());
    EXPECT_FALSE(m_recorder.Overlapped());
}

TEST_F(CallbackQueueTest, EndNoticeLastStartNoticeFirstAndQueuedMessagesKept) {
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(CB_THREAD_START));
    m_session.Stop();
    EXPECT_EQ(m_recorder.Kinds().back(), CB_THREAD_END);

    // Queued while no thread runs: delivered after the next start, behind its start notice.
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 12, "n", 2);
    const size_t before = m_recorder.Calls().size();
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitForCalls(before + 2));
    std::vector<int32_t> kinds = m_recorder.Kinds();
    EXPECT_EQ(kinds[before], CB_THREAD_START);
    EXPECT_EQ(kinds[before + 1], 12);
}

TEST_F(CallbackQueueTest, ReleasingAnEmptyHoldChangesNothing) {
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 10, "a", 2);
    m_session.SetAlarmHold(true);
    m_session.SetAlarmHold(false);
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(10));
    EXPECT_EQ(m_recorder.Kinds(), (std::vector<int32_t>{CB_THREAD_START, 10}));
}

TEST(CallbackQueue, UndeliveredMessagesAreReleasedWithTheSession) {
    SessionRecorder recorder;
    {
        CTarvo session;
        session.PostCallback(&SessionRecorder::Callback, recorder.UserData(), 10, "lost", 5);
    }  // the leak checker sees the copy freed
    EXPECT_TRUE(recorder.Calls().empty());
}
