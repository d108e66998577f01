#include <gtest/gtest.h>

#include "support/Json.h"
#include "support/RequestOptions.h"

namespace {

// A text that does not parse is reported, yet the value is still returned and the test runs on
// with it.
Json::Value Parsed(const char *text) {
    Json::Value value;
    EXPECT_TRUE(ParseJson(text, value)) << text;
    return value;
}

}  // namespace

// One member read two ways: a blocking wait in signed seconds, a handler's life in unsigned
// sweep passes; each falls back to the command's default where the value does not fit.
TEST(RequestOptions, ReadOnceWithTheCommandsDefaults) {
    const SRequestDefaults defaults = {20, 30};
    struct Case {
        const char *command;
        bool bBlock;
        // Signed and unsigned reading part at the edges: -3 stays as the wait but gives the
        // default 30 below, while 3000000000 exceeds 2147483647, so the wait is 20 and nTimeout
        // keeps it.
        int32_t nWait;
        uint32_t nTimeout;
        uintptr_t nCallback;
        const char *key;
    } cases[] = {
        {R"({"key":"getlastgps"})", false, 20, 30, 0, "getlastgps"},
        {R"({"key":"k","param":{"block":1,"timeout":5,"callback":7,"userdata":8}})", true, 5, 5,
         7, "k"},
        {R"({"param":{"block":true,"timeout":false}})", true, 0, 0, 0, ""},
        {R"({"param":{"block":-1,"timeout":-3}})", true, -3, 30, 0, ""},
        {R"({"param":{"block":0,"timeout":3000000000}})", false, 20, 3000000000u, 0, ""},
        {R"({"param":{"block":"1","timeout":"12","callback":-1}})", false, 20, 30, 0, ""},
        {R"({"param":{"timeout":2.5,"callback":1.5}})", false, 20, 30, 0, ""},
        {R"({"key":5,"param":[1]})", false, 20, 30, 0, ""},
        {R"([{"param":{"block":1}}])", false, 20, 30, 0, ""},
    };
    for (const Case &c : cases) {
        const SRequestOptions options = ReadRequestOptions(Parsed(c.command), defaults);
        EXPECT_EQ(options.bBlock, c.bBlock) << c.command;
        EXPECT_EQ(options.nWait, c.nWait) << c.command;
        EXPECT_EQ(options.nTimeout, c.nTimeout) << c.command;
        EXPECT_EQ(options.nCallback, c.nCallback) << c.command;
        EXPECT_EQ(options.strKey, c.key) << c.command;
    }
    // Called without defaults; the table passes userdata but never compares it.
    EXPECT_EQ(ReadRequestOptions(Parsed(R"({"param":{"userdata":9}})")).nUserData, 9u);
}

// A message that saves its command's options goes to a server with their addresses as 0;
// everything else of it, and any other message, as written.
TEST(RequestOptions, ServerTextHidesTheSavedAddresses) {
    struct Case {
        const char *message, *sent;
    } cases[] = {
        {R"({"operation":"q","saveparam":{"param":{"timeout":30,"callback":5,"userdata":6}}})",
         R"({"operation":"q","saveparam":{"param":{"timeout":30,"callback":0,"userdata":0}}})"},
        {R"({"saveparam":{"key":"k","param":{"callback":null,"x":1}}})",
         R"({"saveparam":{"key":"k","param":{"callback":0,"x":1}}})"},
        {R"({"saveparam":{"param":"5"},"parameter":{"callback":5}})",
         R"({"saveparam":{"param":"5"},"parameter":{"callback":5}})"},
        {R"([{"saveparam":{"param":{"callback":5}}}])",
         R"([{"saveparam":{"param":{"callback":5}}}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServerTextOf(Parsed(c.message)), WriteCompactJson(Parsed(c.sent))) << c.message;
}
