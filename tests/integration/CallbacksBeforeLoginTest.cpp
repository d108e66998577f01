// Results for callbacks after "init" alone, before any "loginserver": they are delivered.
#include <gtest/gtest.h>

#include "common/WebSimFixture.h"
#include "web/SimQueryServices.h"

namespace {

// Sends a web query with a callback while no session exists, waits for its result, then logs in
// and out. One recorder takes both the query's result and the session's notices, so their order
// can be checked in a single list.
class CallbacksBeforeLogin : public WebSimFixture {};

}  // namespace

TEST_F(CallbacksBeforeLogin, AWebQueryByCallbackDeliversItsResult) {
    CSimQueryServices queries(m_web, *m_pKeys);
    m_pKeys->AddKey("key-of-the-command");
    queries.SetRecords("BUS-101", JsonOf(R"({"video":[{"date":"2024-05-02","filetype":1}]})"));
    Json::Value param = JsonOf(R"({"terid":"BUS-101","starttime":"2024-05-01 00:00:00",
                                   "endtime":"2024-05-31 23:59:59","svrip":"127.0.0.1",
                                   "key":"key-of-the-command"})");
    param["svrport"] = m_web.Port();
    param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback));
    param["userdata"] = Json::UInt64(m_recorder.UserData());
    Json::Value command(Json::objectValue);
    command["key"] = "query_recmonth";
    command["param"] = param;
    uint32_t handle = 0;
    ASSERT_EQ(RunCommand(WriteCompactJson(command), nullptr, 0, nullptr, &handle), RC_OK);

    // The command returns a handle and its result comes by callback, so the test waits before
    // reading the first recorded call.
    ASSERT_TRUE(m_recorder.WaitFor(CB_RESULT));
    const Json::Value delivered = JsonOf(m_recorder.Calls().front().data);
    EXPECT_EQ(delivered["key"], "query_recmonth");
    EXPECT_EQ(delivered["response"]["data"], JsonOf(R"([{"date":"2024-05-02","filetype":1}])"));

    // A session started later is told of its start first, and of its end last.
    LogIn();
    // Index 1, because the query's result already holds index 0; the start notice must be the very
    // next call.
    EXPECT_EQ(m_recorder.Kinds()[1], CB_THREAD_START);
    EXPECT_EQ(Run("{\"key\":\"logoutserver\"}"), RC_OK);
    EXPECT_EQ(m_recorder.Kinds().back(), CB_THREAD_END);
}
