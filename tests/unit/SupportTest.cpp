/*
 * Checks text replacement and conversion, JSON hashing, serial numbers, locks, threads and the
 * tick clock by calling them directly. Tables of cases cover the pure functions, while the lock
 * and thread tests run real threads and would hang rather than fail if a lock stayed held or a
 * wake-up got lost. Two thread tests share Gate, where a worker waits until the test opens it
 * under the lock, so the test decides when the thread may end. Serial numbers and the time scale
 * outlast a call, so one test counts on a fresh process and another sets the scale back to 1.
 */
#include <atomic>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/HandlerTestKit.h"
#include "common/LocalText.h"
#include "support/JsonHash.h"
#include "support/Lock.h"
#include "support/Serial.h"
#include "support/Text.h"
#include "support/Thread.h"

// The scan runs from left to right and goes on behind each replacement: in "aaa" the first two
// letters become "b" and the single "a" left over no longer matches, which gives "ba". An empty
// search text leaves the text as it was.
TEST(ReplaceAll, EdgeCases) {
    struct Case {
        const char *text, *from, *to, *expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"aaa", "a", "aa", "aaaaaa"},  // the replacement is never searched again
        {"aaa", "", "x", "aaa"},
        {"abc", "b", "b", "abc"},
        {"a&b&c", "&", "%26", "a%26b%26c"},
        {"", "a", "b", ""},
        {"xyz", "q", "r", "xyz"},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.from << " -> " << c.to;
    }
}

TEST(JsonHash, EqualValuesHashAlike) {
    const struct {
        const char *a, *b;
        bool bEqual;
    } cases[] = {
        {"0.0", "-0.0", true},
        {R"({"b":[1,"x",null],"a":{"c":true}})", R"({"a":{"c":true},"b":[1,"x",null]})", true},
        {R"("d\u0000e")", R"("d\u0000e")", true},
        {"5", "5.0", false},
        {"[1,2]", "[2,1]", false},
        {R"({"a":1})", R"({"b":1})", false},
    };
    for (const auto &c : cases) {
        const Json::Value a = JsonOf(c.a), b = JsonOf(c.b);
        EXPECT_EQ(a == b, c.bEqual) << c.a << " " << c.b;
        if (c.bEqual) {
            EXPECT_EQ(HashJson(a), HashJson(b)) << c.a << " " << c.b;
        }
    }
    // Text with a zero inside is hashed whole.
    ASSERT_EQ(JsonOf(R"("d\u0000e")").asString().size(), 3u);
    // A hash that stopped at the zero byte would see just "d" in both texts.
    EXPECT_NE(HashJson(JsonOf(R"("d\u0000e")")), HashJson(JsonOf(R"("d\u0000f")")));
}

TEST(SerialNumbers, FirstIsOneAndWrapSkipsZero) {
    // Each test runs in its own process: this is the first SN since load.
    EXPECT_EQ(GetNewSN(), 1u);
    EXPECT_EQ(GetNewSN(), 2u);
    // The next number is 4294967295; one more step overflows to 0, which is skipped, so 1 follows.
    SetLastSN(4294967294u);
    EXPECT_EQ(GetNewSN(), 4294967295u);
    EXPECT_EQ(GetNewSN(), 1u);
}

// Each thread appends to its own list, so the lists need no lock, and they are read after the
// joins. The set drops duplicates: 4 times 2000 numbers leave 8000 entries only if no number was
// given out twice.
TEST(SerialNumbers, DistinctAcrossThreads) {
    std::vector<std::vector<uint32_t>> seen(4);
    std::vector<std::thread> threads;
    for (auto &list : seen)
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i) list.push_back(GetNewSN());
        });
    for (auto &t : threads) t.join();
    std::set<uint32_t> all;
    for (auto &list : seen) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 8000u);
    EXPECT_EQ(all.count(0), 0u);
}

TEST(TextConversion, EmptyAndNullGiveEmptyText) {
    // The cast gives both list elements the type const char *; a bare nullptr would keep the
    // list's type from being deduced.
    for (const char *source : {"", static_cast<const char *>(nullptr)}) {
        char *ansi = Utf8ToAnsi(source);
        char *utf8 = AnsiToUtf8(source);
        ASSERT_NE(ansi, nullptr);
        ASSERT_NE(utf8, nullptr);
        EXPECT_EQ(ansi[0], '\0');
        EXPECT_EQ(utf8[0], '\0');
        // Both conversions return an array the caller owns, even for null input, and it has to go
        // back through delete[].
        delete[] ansi;
        delete[] utf8;
    }
    char *local = Utf8ToAnsi("Zürich 北京");
    EXPECT_STREQ(local, "Z" LOCAL_U_UMLAUT "rich " LOCAL_BEIJING);
    char *utf8 = AnsiToUtf8("Z" LOCAL_U_UMLAUT "rich " LOCAL_EURO);
    EXPECT_STREQ(utf8, "Zürich €");
    delete[] local;
    delete[] utf8;
}

TEST(Locks, ReentrantAndNullGuard) {
    CLock lock{ELockRank::SerialNumbers};
    {
        CAutoLock outer(&lock);
        CAutoLock inner(&lock);  // the same thread enters again
    }
    CAutoLock none(nullptr);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CAutoLock guard(&lock);
        entered = true;
    });
    // The other thread gets in only if both guards above gave up their hold, so an unbalanced
    // release shows as a hang here.
    other.join();
    EXPECT_TRUE(entered);
}

namespace {

// open is read and written under lock; finished is atomic because the tests read it without the
// lock.
struct Gate {
    CLock lock{ELockRank::SerialNumbers};
    CCondition cond;
    bool open = false;
    std::atomic<bool> finished{false};
};

unsigned WaitAtGate(void *arg) {
    Gate *gate = static_cast<Gate *>(arg);
    {
        CAutoLock guard(&gate->lock);
        while (!gate->open) gate->cond.Wait(gate->lock, -1);
    }
    // Set after the guard's block, as the last use of the gate: a test may destroy its Gate as
    // soon as it sees this flag.
    gate->finished = true;
    return 0;
}

}  // namespace

TEST(Threads, WaitTimesOutThenStopWaitsForEver) {
    Gate gate;
    THREAD_HANDLE thread = StartThread(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    // The gate is still closed, so the thread cannot have ended within the 20 ms.
    EXPECT_EQ(WaitForThread(thread, 20), WAIT_TIMED_OUT);
    std::thread opener([&] {
        CAutoLock guard(&gate.lock);
        gate.open = true;
        gate.cond.Broadcast();
    });
    EXPECT_EQ(StopThread(thread, WAIT_FOREVER), 1);
    EXPECT_TRUE(gate.finished);  // returned only after the thread ended
    opener.join();
}

TEST(Threads, ClosingARunningThreadLetsItFinish) {
    Gate gate;
    THREAD_HANDLE thread = StartThread(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    // The handle is given up here, so the end of the thread can be seen only through
    // gate.finished. The test has to wait for that flag, because the thread still uses the Gate on
    // this stack.
    EXPECT_EQ(StopThread(thread, 0), 1);  // closed although the thread still runs
    {
        CAutoLock guard(&gate.lock);
        gate.open = true;
        gate.cond.Broadcast();
    }
    while (!gate.finished) SleepMs(1);
}

TEST(Threads, WorkThatThrowsIsLoggedAndEndsCleanly) {
    const struct {
        const char *what;
        void (*work)();
        bool bDone;
        const char *line;  // null: nothing logged
    } cases[] = {
        {"no exception", [] {}, true, nullptr},
        {"out of memory", [] { throw std::bad_alloc(); }, false,
         "worker thread ended by an exception: std::bad_alloc"},
        {"a standard exception", [] { throw std::runtime_error("lost"); }, false,
         "worker thread ended by an exception: lost"},
        {"anything else", [] { throw 42; }, false,
         "worker thread ended by an exception: an exception of unknown type"},
    };
    for (const auto &c : cases) {
        DebugCapture capture;
        EXPECT_EQ(RunThreadWork("worker", c.work), c.bDone) << c.what;
        // A fresh capture for each case makes this count exact: one line for a failure, none for
        // work that returns.
        EXPECT_EQ(capture.Lines().size(), c.line ? 1u : 0u) << c.what;
        if (c.line) {
            EXPECT_TRUE(capture.Contains(c.line)) << c.what;
        }
    }
}

TEST(Threads, NullProcedureGivesNullHandle) {
    EXPECT_EQ(StartThread(nullptr, nullptr), nullptr);
    EXPECT_EQ(StopThread(nullptr, 0), 0);
}

TEST(Tick, DifferencesSurviveTheWrap) {
    uint32_t before = 4294967000u;
    uint32_t after = 704u;  // 1000 ms later, past the wrap
    // Unsigned subtraction works modulo 2^32: 296 ms up to the wrap plus 704 after it make 1000.
    EXPECT_EQ(after - before, 1000u);
    uint32_t a = GetTick();
    SleepMs(5);
    EXPECT_GE(GetTick() - a, 5u);
}

TEST(Tick, TimeScaleSpeedsUpTickAndWaits) {
    plat::SetTimeScale(100);
    uint32_t start = GetTick();
    auto realStart = std::chrono::steady_clock::now();
    SleepMs(1000);  // 10 ms of real time
    // Read before the scale goes back to 1, so both ends of the difference are taken at the same
    // scale.
    uint32_t spent = GetTick() - start;
    auto real = std::chrono::steady_clock::now() - realStart;
    plat::SetTimeScale(1);
    EXPECT_GE(spent, 1000u);
    EXPECT_LT(real, std::chrono::seconds(1));
}
