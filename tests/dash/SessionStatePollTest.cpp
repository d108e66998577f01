// The dashboard's questions on the session's state: at once when started or woken, and
// otherwise as the answers' taker says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "common/Eventually.h"
#include "dash/SessionStatePoll.h"

TEST(SessionStatePoll, AsksAtOnceWhenStartedOrWokenAndAfterTheWaitTaken) {
    std::atomic<int> asked(0), taken(0);
    std::atomic<int> soonAnswers(2);  // answers after which to ask again soon
    CSessionStatePoll poll(
        [&] {
            Json::Value answer(Json::objectValue);
            answer["n"] = ++asked;
            return answer;
        },
        [&](const Json::Value &answer) {
            taken = answer["n"].asInt();
            return soonAnswers-- > 0 ? std::chrono::milliseconds(1) : std::chrono::hours(1);
        });
    poll.Start();
    ASSERT_TRUE(Eventually([&] { return taken == 3; }));  // the first, and the two soon after
    poll.Wake();
    ASSERT_TRUE(Eventually([&] { return taken == 4; }));
    poll.Stop();  // however long the taker meant to wait
    EXPECT_EQ(asked.load(), 4);
    EXPECT_EQ(taken.load(), 4);
}
