// "closehandle": the handler leaves the live list at once and keeps its age for deletion.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRegistry.h"

namespace {

// Age comes from running timeout passes on the registry after the handler is added, so age 5 means
// five passes before the close.
CIfHandler *AgedHandler(uint32_t sn, int passes) {
    CIfHandler *pHandler = AddHandler<CCountedHandler>(sn);
    for (int pass = 0; pass < passes; ++pass) GetHandlerRegistry().RunTimeoutPass();
    return pHandler;
}

}  // namespace

TEST(CloseHandleTest, ClosingTwiceGivesDoneThenUnknown) {
    CIfHandler *pHandler = AddHandler(1);
    const uint32_t handle = pHandler->GetHandle();
    EXPECT_EQ(RunCommand(R"({"key":"closehandle","param":{}})"), RC_BAD_COMMAND);
    EXPECT_EQ(RunCommand(R"({"key":"closehandle","param":{"handle":"1"}})"), RC_BAD_COMMAND);
    // Zero is a well-formed number that names no live handler, so its code differs from that of a
    // missing or text handle.
    EXPECT_EQ(RunCommand(HandleCommand("closehandle", 0)), RC_BAD_HANDLE);
    EXPECT_EQ(RunCommand(HandleCommand("closehandle", handle)), RC_OK);
    EXPECT_TRUE(pHandler->IsClosed());
    EXPECT_EQ(RunCommand(HandleCommand("closehandle", handle)), RC_BAD_HANDLE);
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle)), RC_BAD_HANDLE);
    // The refused second close must not retire the handler again.
    EXPECT_EQ(GetHandlerRegistry().RetiredCount(), 1u);
}

TEST(CloseHandleTest, ClosedHandlerKeepsItsAgeForTheDeletionStep) {
    const struct {
        int age;
        int deletedAtStep;
    } cases[] = {{50, 1}, {20, 1}, {5, 16}};
    // The deletion counter runs on across the cases, so each loop waits for it to move past the
    // last value seen.
    int deleted = 0;
    for (const auto &c : cases) {
        CIfHandler *pHandler = AgedHandler(uint32_t(c.age), c.age);
        ASSERT_EQ(RunCommand(HandleCommand("closehandle", pHandler->GetHandle())), RC_OK);
        int step = 0;
        while (CCountedHandler::Deleted() == deleted && step < 100) {
            GetHandlerRegistry().RunDeletionStep();
            ++step;
        }
        // The expected steps fit an age that grows by one per step and deletion above 20: 20 + 1 =
        // 21 and 5 + 16 = 21.
        EXPECT_EQ(step, c.deletedAtStep) << c.age;
        deleted = CCountedHandler::Deleted();
    }
}
