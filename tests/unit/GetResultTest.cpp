// "getresult": reaching a handler by its handle and copying its result to the caller.
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRegistry.h"
#include "support/Thread.h"

namespace {

// Reports an extra value with its result.
class CExtraHandler : public CIfHandler {
public:
    explicit CExtraHandler(uint32_t sn) : CIfHandler(sn) {}
    int32_t GetExtra() override { return 42; }
};

// Registers a handler and delivers the answer through the registry, which finds the handler by sn,
// so both calls must use the same number. With the callback off, the answer is just kept as the
// result for a later "getresult". The registry keeps the handler; the caller must not delete the
// pointer.
CIfHandler *Answered(const std::string &answer, uint32_t sn = 11) {
    CIfHandler *pHandler = AddHandler(sn);
    pHandler->SetUseCB(false);
    GetHandlerRegistry().DeliverAnswer(sn, JsonOf(answer));
    return pHandler;
}

// Runs a "getresult" without blocking and gives back the text it wrote. The buffer starts full of
// '#', so a call that writes nothing shows up as 512 of them rather than as an empty text, and
// strnlen keeps the search for the zero inside the buffer.
std::string GetResultText(uint32_t handle, int32_t &code) {
    std::vector<char> buffer(512, '#');
    code = RunCommand(HandleCommand("getresult", handle), buffer.data(), uint32_t(buffer.size()));
    // Nothing is written without a result: then no zero ends the text.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

// Two checks follow each other: the type of the handle, then the lookup. -1, 1.0 and "1" fail the
// first; 0 and false count as integers and fail the second.
TEST(GetResultTest, HandleMustBeAnIntegerNamingALiveHandler) {
    // This handler has no answer, so RC_NO_RESULT in the table proves that the handle was found.
    // If the handle were 5, 4294967301 (2^32 + 5) would reach it too.
    const uint32_t live = AddHandler(1)->GetHandle();
    const struct {
        std::string command;
        int32_t result;
    } cases[] = {
        {R"({"key":"getresult"})", RC_BAD_COMMAND},
        {R"({"key":"getresult","param":{"handle":"1"}})", RC_BAD_COMMAND},
        {R"({"key":"getresult","param":{"handle":1.0}})", RC_BAD_COMMAND},
        {R"({"key":"getresult","param":{"handle":null}})", RC_BAD_COMMAND},
        {R"({"key":"getresult","param":{"handle":-1}})", RC_BAD_COMMAND},
        {R"({"key":"getresult","param":{"handle":0}})", RC_BAD_HANDLE},
        {R"({"key":"getresult","param":{"handle":false}})", RC_BAD_HANDLE},
        {R"({"key":"getresult","param":{"handle":424242}})", RC_BAD_HANDLE},
        {HandleCommand("getresult", live), RC_NO_RESULT},
        // Only the low 32 bits name the handler.
        {R"({"key":"getresult","param":{"handle":)" + std::to_string((uint64_t(1) << 32) + live) +
             "}}",
         RC_NO_RESULT},
    };
    for (const auto &c : cases) EXPECT_EQ(RunCommand(c.command), c.result) << c.command;
}

// The code is the integer "errorcode" of the payload, which is "response" or, when that is missing
// or null, the whole answer. A missing or non-integer code counts as 0, so "9" as a string gives
// 0. Looking up a missing member of an object leaves it behind as null in the text; an array such
// as [1,2] stays as it was.
TEST(GetResultTest, PayloadAndResultCodeFollowTheAnswer) {
    const struct {
        const char *answer;
        int32_t code;
        const char *text;
    } cases[] = {
        {R"({"module":"ap","response":{"errorcode":0,"d":[1]}})", 0,
         "{\"d\":[1],\"errorcode\":0}\n"},
        {R"({"response":{"errorcode":17}})", 17, "{\"errorcode\":17}\n"},
        // No "response": the whole answer, with the members the lookups add.
        {R"({"module":"storm","operation":"getcalendar"})", 0,
         "{\"errorcode\":null,\"module\":\"storm\",\"operation\":\"getcalendar\",\"response\":null}\n"},
        {R"({"response":null,"errorcode":5})", 5, "{\"errorcode\":5,\"response\":null}\n"},
        {R"({"response":{"ok":1}})", 0, "{\"errorcode\":null,\"ok\":1}\n"},
        {R"({"response":[1,2]})", 0, "[1,2]\n"},
        {R"({"response":{"errorcode":"9"}})", 0, "{\"errorcode\":\"9\"}\n"},
        {"null", 0, "{\"errorcode\":null,\"response\":null}\n"},
    };
    // Counts up before use, so the rows get handlers 101 to 108 and no answer can land on the
    // handler of an earlier row.
    uint32_t sn = 100;
    for (const auto &c : cases) {
        int32_t code;
        const std::string text = GetResultText(Answered(c.answer, ++sn)->GetHandle(), code);
        EXPECT_EQ(code, c.code) << c.answer;
        EXPECT_EQ(text, c.text) << c.answer;
    }
}

// Looks at both sides of the size limit. The wrapper around the filler takes 23 characters, so 277
// x's bring the text to 300, and with the closing zero it needs 301 bytes.
TEST(GetResultTest, BufferMustHoldTheTextAndItsZero) {
    // Compact text of exactly 300 characters, final newline included.
    const std::string filler(300 - std::strlen("{\"errorcode\":0,\"s\":\"\"}\n"), 'x');
    const uint32_t handle =
        Answered(R"({"response":{"errorcode":0,"s":")" + filler + "\"}}")->GetHandle();

    // One byte short: the call must fail before it writes anything, so the buffer keeps its '#'
    // marks and extra keeps -1.
    std::vector<char> buffer(300, '#');
    int32_t extra = -1;
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle), buffer.data(), 300, &extra),
              RC_BUFFER_SMALL);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(300, '#'));
    EXPECT_EQ(extra, -1);

    // With room for the zero the same result can still be fetched; the failed attempt before did
    // not use it up.
    buffer.assign(301, '#');
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle), buffer.data(), 301), 0);
    EXPECT_EQ(buffer[298], '}');
    EXPECT_EQ(buffer[299], '\n');
    EXPECT_EQ(buffer[300], '\0');
}

// A null buffer of length 0 is not treated as too small: the call skips the text and still returns
// the code 3 and the extra value.
TEST(GetResultTest, ExtraValueGoesThroughPnExtraAlsoWithoutBuffer) {
    CIfHandler *pHandler = AddHandler<CExtraHandler>(5);
    GetHandlerRegistry().DeliverAnswer(5, JsonOf(R"({"response":{"errorcode":3}})"));
    int32_t extra = 0;
    EXPECT_EQ(RunCommand(HandleCommand("getresult", pHandler->GetHandle()), nullptr, 0, &extra), 3);
    EXPECT_EQ(extra, 42);
}

// The time-out comes before the answer here, and the late errorcode 0 must not replace it. Asking
// twice shows that reading the result does not clear the time-out mark.
TEST(GetResultTest, TimedOutHandlerAnswers206FromNowOn) {
    CIfHandler *pHandler = AddHandler(6);
    pHandler->SetUseCB(false);
    pHandler->OnTimeout();
    GetHandlerRegistry().DeliverAnswer(6, JsonOf(R"({"response":{"errorcode":0}})"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RunCommand(HandleCommand("getresult", pHandler->GetHandle())), RC_TIMEOUT);
}

// With "time":0 the wait is over before the stored answer is looked at. Leaving "time" out is a
// different case: the same handle then gives its answer, 0. The order also shows that the 206
// belonged to that one call and left no mark on the handler.
TEST(GetResultTest, BlockingWithTimeZeroIs206AtOnceEvenWithAnAnswer) {
    const uint32_t handle = Answered(R"({"response":{"errorcode":0}})")->GetHandle();
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle, ",\"block\":1,\"time\":0")), RC_TIMEOUT);
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle, ",\"block\":1")), 0);
}

// "time" is in seconds and ticks are milliseconds, so 3 becomes at least 3000 ticks. The scale is
// set up before the first tick is read, so that both readings are taken under it.
TEST(GetResultTest, BlockingWithoutAnswerEndsWith206AfterItsTime) {
    TimeScale fast(100);
    const uint32_t handle = AddHandler(8)->GetHandle();
    const uint32_t start = GetTick();
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle, ",\"block\":1,\"time\":3")), RC_TIMEOUT);
    EXPECT_GE(GetTick() - start, 3000u);
}

// First asks without blocking, which gives RC_NO_RESULT at once, then blocks in a second thread
// and answers from this one.
TEST(GetResultTest, BlockingWakesWhenTheAnswerArrives) {
    CIfHandler *pHandler = AddHandler(9);
    pHandler->SetUseCB(false);
    int32_t code = -1;
    GetResultText(pHandler->GetHandle(), code);
    EXPECT_EQ(code, RC_NO_RESULT);

    // The blocked thread writes to code and buffer, so this thread must not read them until after
    // the join.
    std::vector<char> buffer(64, '#');
    std::thread blocked([&] {
        code = RunCommand(HandleCommand("getresult", pHandler->GetHandle(), ",\"block\":1,\"time\":600"),
                          buffer.data(), 64);
    });
    while (!pHandler->IsBusy()) std::this_thread::yield();
    // The loop above waits for the busy mark, which shows that the call has reached the handler;
    // delivering earlier could test a plain fetch of a ready answer instead of a wake-up.
    GetHandlerRegistry().DeliverAnswer(9, JsonOf(R"({"response":{"errorcode":12}})"));
    blocked.join();  // long before its 600 seconds
    EXPECT_EQ(code, 12);
    EXPECT_STREQ(buffer.data(), "{\"errorcode\":12}\n");
}

// Two handlers meet a stopping sweep, one held by a blocked call and one idle. Both handles become
// unknown at once, but the held object must outlive the call that still uses it.
TEST(GetResultTest, StoppedSweepLeavesOldHandlesUnknownAndABlockedCallReturnsSafely) {
    TimeScale fast(50);
    CIfHandler *pWaited = AddHandler<CCountedHandler>(20);
    const uint32_t waited = pWaited->GetHandle();
    const uint32_t idle = AddHandler<CCountedHandler>(21)->GetHandle();
    int32_t code = -1;
    std::thread blocked(
        [&] { code = RunCommand(HandleCommand("getresult", waited, ",\"block\":1,\"time\":4")); });
    while (!pWaited->IsBusy()) std::this_thread::yield();

    // Has to happen while the call holds pWaited: the busy mark is what gets it retired instead of
    // deleted. From here on pWaited may be used by nobody but the blocked call.
    GetHandlerRegistry().StopSweep();
    EXPECT_EQ(CCountedHandler::Deleted(), 1);  // the idle one; the waited one is only retired
    EXPECT_EQ(RunCommand(HandleCommand("getresult", waited)), RC_BAD_HANDLE);
    EXPECT_EQ(RunCommand(HandleCommand("getresult", idle)), RC_BAD_HANDLE);
    // The join comes before the deletion steps because the handler stays busy until the call has
    // returned. Nobody answers it, so its own 4 seconds end it with RC_TIMEOUT.
    blocked.join();
    EXPECT_EQ(code, RC_TIMEOUT);

    // Once the call has left, the sweep deletes it.
    for (int step = 0; step < 25; ++step) GetHandlerRegistry().RunDeletionStep();
    // Two in total: the idle handler deleted by StopSweep and the retired one deleted by these
    // steps.
    EXPECT_EQ(CCountedHandler::Deleted(), 2);
    EXPECT_EQ(GetHandlerRegistry().RetiredCount(), 0u);
}
