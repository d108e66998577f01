// A blocking wait that nothing will answer any more ends at once: when its handle is closed
// from another thread, and when the session or the library stops.
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"
#include "common/WebClosedPort.h"
#include "common/TimeBound.h"

namespace {

class BlockingWaitEnd : public CommandSimFixture {
protected:
    // The outcome of a blocking call on another thread, and when it came.
    struct SOutcome {
        int32_t nResult;
        std::chrono::steady_clock::time_point returned;
    };

    void SetUp() override {
        CommandSimFixture::SetUp();
        LogIn();
        m_services.Responder().SetPlan("ap", "qlgps", {SIM_ANSWER_NONE, 0, 0});
    }

    static Json::Value LastGps(int block) {
        Json::Value param = JsonOf(R"({"didl":["d1"],"timeout":20})");
        param["block"] = block;
        return param;
    }

    // A non-blocking request that is never answered, once the gateway has it: its handle.
    uint32_t OpenRequest() {
        const size_t sent = FramesOf("qlgps").size();
        uint32_t handle = 0;
        EXPECT_EQ(Cmd("getlastgps", LastGps(0), &handle), RC_OK);
        EXPECT_NE(handle, 0u);
        WaitForMessages("qlgps", sent + 1);
        return handle;
    }

    // Runs `call` on another thread once `frames` requests reached the gateway.
    template <class Call>
    std::future<SOutcome> Blocked(size_t frames, Call call) {
        std::future<SOutcome> outcome = std::async(std::launch::async, [call] {
            const int32_t result = call();
            return SOutcome{result, std::chrono::steady_clock::now()};
        });
        WaitForMessages("qlgps", frames);
        return outcome;
    }

    // The call's result; it must come within half a second of `ended`.
    static int32_t EndedSoon(std::future<SOutcome> &outcome,
                             std::chrono::steady_clock::time_point ended) {
        EXPECT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const SOutcome got = outcome.get();
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(got.returned - ended)
                      .count(),
                  TimeBoundMs(500));
        return got.nResult;
    }

    int32_t CloseHandle(uint32_t handle) {
        Json::Value param(Json::objectValue);
        param["handle"] = handle;
        return Cmd("closehandle", param);
    }

    static int32_t BlockingGetResult(uint32_t handle) {
        Json::Value param(Json::objectValue);
        param["handle"] = handle;
        param["block"] = 1;
        param["time"] = 20;
        char out[1024];
        return Cmd("getresult", param, nullptr, out, sizeof out);
    }

    // The session answers again.
    void ExpectAnswered() {
        m_services.Responder().SetPlan("ap", "qlgps", {SIM_ANSWER_NOW, 0, 0});
        char out[1024] = "";
        EXPECT_EQ(Cmd("getlastgps", LastGps(1), nullptr, out, sizeof out), RC_OK);
    }
};

}  // namespace

TEST_F(BlockingWaitEnd, CloseHandleEndsTheBlockingRequestOnIt) {
    const uint32_t handle = OpenRequest();
    std::future<SOutcome> outcome = Blocked(2, [handle] {
        uint32_t reused = handle;
        char out[1024];
        return Cmd("getlastgps", LastGps(1), &reused, out, sizeof out);
    });
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(CloseHandle(handle), RC_OK);
    EXPECT_EQ(EndedSoon(outcome, closed), RC_BAD_HANDLE);
    EXPECT_EQ(CloseHandle(handle), RC_BAD_HANDLE);
    ExpectAnswered();
}

TEST_F(BlockingWaitEnd, CloseHandleEndsABlockingGetResult) {
    const uint32_t handle = OpenRequest();
    std::future<SOutcome> outcome = Blocked(1, [handle] { return BlockingGetResult(handle); });
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(CloseHandle(handle), RC_OK);
    EXPECT_EQ(EndedSoon(outcome, closed), RC_BAD_HANDLE);
}

TEST_F(BlockingWaitEnd, StopsEndTheWaitsAndTheSessionWorksAfterwards) {
    const struct {
        const char *pszStop;
        int32_t nResult;
    } stops[] = {{"logoutserver", RC_NOT_CONNECTED}, {"uninit", RC_NOT_INIT}};
    size_t logins = 1;
    for (const auto &row : stops) {
        SCOPED_TRACE(row.pszStop);
        m_services.Responder().SetPlan("ap", "qlgps", {SIM_ANSWER_NONE, 0, 0});
        const uint32_t handle = OpenRequest();
        const size_t sent = FramesOf("qlgps").size();
        std::future<SOutcome> outcome = Blocked(sent + 1, [] {
            char out[1024];
            return Cmd("getlastgps", LastGps(1), nullptr, out, sizeof out);
        });
        const auto stopped = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(std::string("{\"key\":\"") + row.pszStop + "\"}"), RC_OK);
        EXPECT_EQ(EndedSoon(outcome, stopped), row.nResult);

        if (row.nResult == RC_NOT_INIT) {
            ASSERT_EQ(Run("{\"key\":\"init\"}"), RC_OK);
        }
        ASSERT_EQ(Run(LoginCommand()), RC_OK);
        ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, ++logins));
        ExpectAnswered();
        // Its request went out on the stopped session: a wait on it ends at once.
        const auto start = std::chrono::steady_clock::now();
        // After "uninit" the handle names nothing any more.
        EXPECT_EQ(BlockingGetResult(handle),
                  row.nResult == RC_NOT_INIT ? RC_BAD_HANDLE : row.nResult);
        EXPECT_LT(MsSince(start), TimeBoundMs(500));
    }
}

TEST_F(BlockingWaitEnd, StopsEndABlockingLoginToAGatewayThatIsDown) {
    WebClosedPort down;
    ASSERT_NE(down.Port(), 0);
    const struct {
        const char *pszStop;
        int32_t nResult;
    } stops[] = {{"logoutserver", RC_NOT_CONNECTED}, {"uninit", RC_NOT_INIT}};
    for (const auto &row : stops) {
        SCOPED_TRACE(row.pszStop);
        Json::Value extra(Json::objectValue);
        extra["svrport"] = down.Port();
        extra["block"] = 1;
        extra["timeout"] = 20;
        const std::string login = LoginCommand(extra);
        std::future<SOutcome> outcome = std::async(std::launch::async, [login] {
            const int32_t result = Run(login);
            return SOutcome{result, std::chrono::steady_clock::now()};
        });
        // The login has started once the session is trying the port that is down.
        ASSERT_TRUE(
            Eventually([] { return Run("{\"key\":\"isconnect\"}") == RC_CONNECTING; }));
        const auto stopped = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(std::string("{\"key\":\"") + row.pszStop + "\"}"), RC_OK);
        EXPECT_EQ(EndedSoon(outcome, stopped), row.nResult);
        if (row.nResult == RC_NOT_INIT) {
            ASSERT_EQ(Run("{\"key\":\"init\"}"), RC_OK);
        }
    }
}
