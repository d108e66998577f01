#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "common/CallbackGate.h"
#include "common/DebugCapture.h"
#include "common/Eventually.h"
#include "common/SessionOptionsKit.h"
#include "common/SessionRecorder.h"
#include "session/Tarvo.h"

namespace {

// A session whose threads run with no gateway to reach: only the callback thread matters.
class CallbackQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start is left to each test, since some post before the delivering thread exists.
        SetDefaultCallback(m_session, &m_recorder);
    }
    void TearDown() override { m_session.Stop(); }

    // Declared before the session and so destroyed after it, because the session's callbacks point
    // to it.
    SessionRecorder m_recorder;
    CTarvo m_session;
};

}  // namespace

// The null post goes first: had it been queued, its kind 12 would show between the start notice
// and 10.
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
    // The length is passed on as given; the 25 bytes hold no terminator and need none.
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
    // Each thread posts 500, so 1000 calls of kind 10 must arrive.
    ASSERT_TRUE(m_recorder.WaitFor(10, 2 * perThread));

    std::map<char, int> next;
    std::thread::id deliverer = m_recorder.Calls().front().thread;
    for (const SessionRecorder::Call &call : m_recorder.Calls()) {
        EXPECT_EQ(call.thread, deliverer);
        if (call.kind != 10) continue;
        const char tag = call.data[0];
        // The map starts each tag at 0, so the numbers of one producer must come without a gap or
        // a swap. How a and b interleave is left open.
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
    // Counted before Start, while no thread delivers, so the two further calls awaited are the new
    // start notice and the kept message.
    const size_t before = m_recorder.Calls().size();
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitForCalls(before + 2));
    std::vector<int32_t> kinds = m_recorder.Kinds();
    EXPECT_EQ(kinds[before], CB_THREAD_START);
    EXPECT_EQ(kinds[before + 1], 12);
}

TEST_F(CallbackQueueTest, BeforeTheSessionAMessageStartsTheThreadUntilTheSessionStops) {
    m_session.StartCallbackThreadOnPost();
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 10, "a", 2);
    ASSERT_TRUE(m_recorder.WaitFor(10));
    // Nobody is told of a thread that a message started; the session's start is told next.
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(CB_THREAD_START));
    m_session.Stop();
    EXPECT_EQ(m_recorder.Kinds(), (std::vector<int32_t>{10, CB_THREAD_START, CB_THREAD_END}));

    // After the session's stop, messages wait for its next start again.
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 12, "n", 2);
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(12));
    EXPECT_EQ(m_recorder.Kinds(), (std::vector<int32_t>{10, CB_THREAD_START, CB_THREAD_END,
                                                        CB_THREAD_START, 12}));
}

TEST_F(CallbackQueueTest, OnlyTheCallbackThreadIsTheCallbackThread) {
    std::atomic<int> inCallback{-1};
    struct SProbe {
        CTarvo *pSession;
        std::atomic<int> *pInCallback;
        static void TARVO_CALL Callback(uintptr_t userData, int32_t, const void *, int32_t) {
            SProbe *self = reinterpret_cast<SProbe *>(userData);
            *self->pInCallback = self->pSession->IsCallbackThread() ? 1 : 0;
        }
    } probe{&m_session, &inCallback};
    EXPECT_FALSE(m_session.IsCallbackThread());
    m_session.Start();
    m_session.PostCallback(&SProbe::Callback, reinterpret_cast<uintptr_t>(&probe), 10, nullptr, 0);
    ASSERT_TRUE(Eventually([&] { return inCallback != -1; }));
    EXPECT_EQ(inCallback, 1);
    EXPECT_FALSE(m_session.IsCallbackThread());
}

TEST_F(CallbackQueueTest, ReleasingAnEmptyHoldChangesNothing) {
    m_session.PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), 10, "a", 2);
    // No alarm is posted during the hold; the message queued earlier must neither vanish nor come
    // twice.
    m_session.SetAlarmHold(true);
    m_session.SetAlarmHold(false);
    m_session.Start();
    ASSERT_TRUE(m_recorder.WaitFor(10));
    EXPECT_EQ(m_recorder.Kinds(), (std::vector<int32_t>{CB_THREAD_START, 10}));
}

TEST(CallbackQueue, UndeliveredMessagesAreReleasedWithTheSession) {
    // Outlives the session, so that a delivery made while the session is torn down would still be
    // recorded.
    SessionRecorder recorder;
    {
        CTarvo session;
        session.PostCallback(&SessionRecorder::Callback, recorder.UserData(), 10, "lost", 5);
    }  // the leak checker sees the copy freed
    EXPECT_TRUE(recorder.Calls().empty());
}

// Past the queue's bounds the connect thread reads the gateway on, the messages past them the
// queue's overflow; it stops when the overflow reaches as much again, at either bound, and
// starts again once the application has taken it down to half of both.
TEST(CallbackQueue, ReadingGoesOnPastTheBoundsAndStopsWhenTheOverflowReachesItsOwn) {
    struct Case {
        const char *name;
        uint32_t messages, bytes;
        int posts;  // until reading stops; the first half fill the queue to its bound
        int32_t length;
    } cases[] = {
        {"message bound", 4, 0, 8, 2},
        {"byte bound", 0, 100, 4, 50},
        {"one message past both byte bounds", 0, 100, 1, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        SessionRecorder recorder;
        CTarvo session;
        session.SetConnectEnabled(false);
        SetDefaultCallback(session, &recorder);
        session.SetCallbackQueueLimits(c.messages, c.bytes);
        const std::string data(size_t(c.length), 'd');
        for (int post = 0; post < c.posts; ++post) {
            EXPECT_TRUE(session.CallbackQueueHasRoom());
            session.PostCallback(&SessionRecorder::Callback, recorder.UserData(), 10 + post,
                                 data.data(), c.length);
        }
        EXPECT_FALSE(session.CallbackQueueHasRoom());
        EXPECT_FALSE(session.CallbackQueueHasRoom());
        EXPECT_EQ(capture.Matching("callback queue full (" + std::to_string(c.posts) +
                                   " messages, " + std::to_string(c.posts * c.length) +
                                   " bytes)! stop reading socket")
                      .size(),
                  1u);
        // Nothing was refused: every message reaches the application, in order.
        session.Start();
        ASSERT_TRUE(recorder.WaitFor(10 + c.posts - 1));
        EXPECT_TRUE(Eventually([&] { return session.CallbackQueueHasRoom(); }));
        EXPECT_EQ(capture.Matching("callback queue has room (").size(), 1u);
        std::vector<int32_t> kinds = recorder.Kinds();
        kinds.erase(kinds.begin());  // the thread's start notice
        ASSERT_EQ(kinds.size(), size_t(c.posts));
        for (int post = 0; post < c.posts; ++post) EXPECT_EQ(kinds[size_t(post)], 10 + post);
        session.Stop();
    }
}

TEST(CallbackQueue, ReadingStaysStoppedUntilTheOverflowIsDownToHalf) {
    CallbackGate gate({10});
    CTarvo session;
    session.SetConnectEnabled(false);
    session.SetCallbackQueueLimits(4, 0);
    for (int post = 0; post < 8; ++post)
        session.PostCallback(&CallbackGate::Callback, gate.UserData(), 10, "x", 2);
    ASSERT_FALSE(session.CallbackQueueHasRoom());
    session.Start();
    // One message taken, seven left: three in the overflow, below its bound, not down to half.
    ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1; }));
    EXPECT_FALSE(session.CallbackQueueHasRoom());
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return session.CallbackQueueHasRoom(); }));
    ASSERT_TRUE(gate.m_recorder.WaitFor(10, 8));
    session.Stop();
}

// The queue on its own: a wake-up event of the test's and no session around it.
TEST(CallbackQueueAlone, DeliversInOrderOnItsThreadBetweenItsNotices) {
    plat::WakeEvent readerWake;
    CCallbackQueue queue(readerWake);
    SessionRecorder recorder;
    EXPECT_FALSE(queue.IsCallbackThread());
    queue.StartThread(&SessionRecorder::Callback, recorder.UserData());
    for (int32_t kind = 10; kind < 13; ++kind)
        queue.Post(&SessionRecorder::Callback, recorder.UserData(), kind, "x", 2);
    ASSERT_TRUE(recorder.WaitFor(12));
    EXPECT_EQ(queue.Load().nMessages, 0u);
    queue.StopThread();
    EXPECT_EQ(recorder.Kinds(),
              (std::vector<int32_t>{CB_THREAD_START, 10, 11, 12, CB_THREAD_END}));
    // Stopped, it keeps what is posted for the next thread.
    queue.Post(&SessionRecorder::Callback, recorder.UserData(), 13, nullptr, 0);
    EXPECT_EQ(queue.Load().nMessages, 1u);
    queue.DropAll();
    EXPECT_EQ(queue.Load().nMessages, 0u);
}

// Past the overflow's bound the reader is to wait until the callback thread has taken it down.
TEST(CallbackQueueAlone, ReaderWaitsAtTheBoundUntilTheThreadDrainsIt) {
    plat::WakeEvent readerWake;
    CCallbackQueue queue(readerWake);
    SessionRecorder recorder;
    queue.SetLimits(2, 0);
    for (int32_t kind = 10; kind < 14; ++kind) {
        EXPECT_TRUE(queue.HasRoom());
        queue.Post(&SessionRecorder::Callback, recorder.UserData(), kind, nullptr, 0);
    }
    EXPECT_FALSE(queue.HasRoom());
    queue.StartThread(&SessionRecorder::Callback, recorder.UserData());
    ASSERT_TRUE(recorder.WaitFor(13));
    EXPECT_TRUE(Eventually([&] { return queue.HasRoom(); }));
    queue.StopThread();
}
