// The wait of a blocking "loginserver" for the login's outcome.
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"

namespace {

SLoginWait Units(int32_t units) {
    SLoginWait wait;
    wait.bBlock = true;
    wait.nUnits = units;
    GetTarvo().MarkLoginWait(wait);
    return wait;
}

}  // namespace

TEST(LoginWaitTest, EndsAsSoonAsTheLoginIsAnswered) {
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    int32_t result = -1;
    // A wait of 110 seconds: only the answer can end it within the test's time.
    std::thread waiter([&result] { result = GetTarvo().WaitForLogin(Units(100), nullptr, 0); });
    GetTarvo().SetLoginOutcome(JsonOf(R"({"errorcode":0})"), LOGIN_OK);
    waiter.join();
    EXPECT_EQ(result, RC_OK);
}

TEST(LoginWaitTest, AStopEndsTheWaitAtOnce) {
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    const SLoginWait wait = Units(100);
    int32_t result = -1;
    std::thread waiter([&] { result = GetTarvo().WaitForLogin(wait, nullptr, 0); });
    GetTarvo().Stop();
    waiter.join();
    EXPECT_EQ(result, RC_NOT_CONNECTED);
    // A wait that starts after the stop is not ended by it.
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    EXPECT_EQ(GetTarvo().WaitForLogin(Units(0), nullptr, 0), RC_TIMEOUT);
}

TEST(LoginWaitTest, RefusalGivesItsCodeAndTheAnswer) {
    const struct {
        std::string answer;
        int32_t result;
    } cases[] = {
        {R"({"errorcode":2})", RC_LOGIN_REJECTED},
        {R"({"errorcode":7,"errorcause":"x"})", RC_FAILED},
        {R"({"errorcode":"2"})", RC_FAILED},
        {R"({"errorcode":2.5})", RC_FAILED},
        {R"({"errorcode":true})", RC_FAILED},
        {R"([2])", RC_FAILED},
    };
    for (const auto &c : cases) {
        GetTarvo().SetLoginOutcome(JsonOf(c.answer), LOGIN_REFUSED);
        char buffer[64];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetTarvo().WaitForLogin(Units(1), buffer, sizeof buffer), c.result) << c.answer;
        EXPECT_EQ(std::string(buffer), WriteCompactJson(JsonOf(c.answer)));
        EXPECT_EQ(GetTarvo().WaitForLogin(Units(1), nullptr, 0), c.result);
    }
    // The text and its zero must fit: 15 bytes and one more for {"errorcode":2}\n.
    GetTarvo().SetLoginOutcome(JsonOf(R"({"errorcode":2})"), LOGIN_REFUSED);
    char small[16];
    EXPECT_EQ(GetTarvo().WaitForLogin(Units(1), small, 16), RC_BUFFER_SMALL);
    char exact[17];
    EXPECT_EQ(GetTarvo().WaitForLogin(Units(1), exact, 17), RC_LOGIN_REJECTED);
}

TEST(LoginWaitTest, TimeRunsOutInUnitsOfElevenHundredMillisecondsAndStopsAttempts) {
    TimeScale fast(50);
    for (int32_t units : {3, 1, 0, -2}) {
        GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
        GetTarvo().SetConnectEnabled(true);
        const uint32_t start = GetTick();
        EXPECT_EQ(GetTarvo().WaitForLogin(Units(units), nullptr, 0), RC_TIMEOUT);
        const uint32_t spent = GetTick() - start;
        EXPECT_GE(spent, uint32_t(std::max(units, 1)) * 1100u) << units;
        EXPECT_FALSE(GetTarvo().IsConnectEnabled());
    }
}
