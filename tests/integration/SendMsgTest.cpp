// "sendmsg" against the simulator: the application's own bytes out, the answer back in the
// same buffer.
#include <cstring>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"

namespace {

class SendMsg : public CommandSimFixture {
protected:
    // The buffer holds the message and its zero, then `slack` bytes of '#'.
    static std::string Buffer(const std::string &message, size_t slack) {
        // The zero is added as a character, so it counts in the length: message size + 1 + slack.
        return message + '\0' + std::string(slack, '#');
    }
};

const char kQuery[] = R"({"module":"alarmpub","operation":"qalarmsub","parameter":{"userid":"u"}})";

}  // namespace

TEST_F(SendMsg, BytesGoOutAsTheyAreAndTheAnswerComesBackInTheBuffer) {
    LogIn();
    // The 200 spare bytes make room for the answer, which is written over the message.
    std::string buffer = Buffer(kQuery, 200);
    uint32_t handle = 0;
    EXPECT_EQ(Cmd("sendmsg", WithCallback(JsonOf(R"({"svrid":24947,"svridsn":65541,
                  "block":1})")), &handle, &buffer[0], uint32_t(buffer.size())),
              RC_OK);
    EXPECT_NE(handle, 0u);
    const std::vector<SimFrame> frames = FramesOf("qalarmsub");
    ASSERT_EQ(frames.size(), 1u);
    // 24947 is 0x6173 and fills the upper half of the id. 65541 is 0x10005, of which the lower
    // half keeps the low 16 bits, 5.
    EXPECT_EQ(frames[0].id, 0x61730005u);
    // The given size decides what is sent, so the zero and the '#' bytes travel too. The
    // comparison builds a fresh buffer because the answer has overwritten the first one.
    EXPECT_EQ(frames[0].payload, Buffer(kQuery, 200));
    EXPECT_EQ(JsonOf(buffer.c_str())["gidl"], JsonOf("[]"));
    // A blocking "sendmsg" keeps its callback delivery.
    ASSERT_TRUE(Eventually([&] { return !Deliveries("sendmsg").empty(); }));
    EXPECT_EQ(Deliveries("sendmsg")[0]["response"]["gidl"], JsonOf("[]"));
}

TEST_F(SendMsg, AnswerThatDoesNotFitLeavesTheSentBytes) {
    LogIn();
    // The calendar's answer echoes the query members: more than the 64 bytes sent.
    std::string buffer = Buffer(R"({"module":"storm","operation":"getcalendar","parameter":{}})",
                                0);
    // The message has 59 bytes and its zero makes 60, so four '#' fill it up to 64.
    buffer.resize(64, '#');
    // Kept because the command may write into its buffer; comparing with the copy also rules out a
    // partly written answer.
    const std::string sent = buffer;
    EXPECT_EQ(Cmd("sendmsg", JsonOf(R"({"svrid":25447,"block":1})"), nullptr, &buffer[0], 64),
              RC_BUFFER_SMALL);
    EXPECT_EQ(buffer, sent);
    const std::vector<SimFrame> frames = FramesOf("getcalendar");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, sent);
}

TEST_F(SendMsg, WithoutBlockTheAnswerGoesToTheCallback) {
    LogIn();
    std::string buffer = Buffer(kQuery, 0);
    uint32_t handle = 0;
    EXPECT_EQ(Cmd("sendmsg", WithCallback(JsonOf(R"({"svrid":24947})")), &handle, &buffer[0],
                  uint32_t(buffer.size())),
              RC_OK);
    // Without "block" the command returns before its answer, so the result is fetched by handle
    // after the delivery has been seen.
    ASSERT_TRUE(Eventually([&] { return !Deliveries("sendmsg").empty(); }));
    char out[512];
    EXPECT_EQ(TARVO_JsonCommand(HandleCommand("getresult", handle).c_str(), nullptr, out,
                                sizeof out, nullptr),
              RC_OK);
    EXPECT_EQ(JsonOf(out)["errorcode"], 0);
    // The answer went to the callback and to "getresult", so the sent bytes are still in place.
    EXPECT_EQ(buffer, Buffer(kQuery, 0));
}
