// Commands run by the application on the library's callback thread, from a C callback and from
// a notify object: what would wait for that thread is refused at once and says why, the rest
// works, and the session goes on.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/CommandSimFixture.h"
#include "common/NotifyRecorder.h"
#include "common/TimeBound.h"
#include "gateway/SimResponder.h"
#include "tarvo/TarvoInterfaces.h"

namespace {

using Clock = std::chrono::steady_clock;

// An application callback that runs a step, on the callback thread, at the first call of one
// kind; every call then goes on to the recorder.
class ReenteringCallback {
public:
    // Set before the library can call.
    void RunOnce(int32_t kind, std::function<void()> step) {
        m_nKind = kind;
        m_fnStep = std::move(step);
        m_bDone = false;
    }

    static void TARVO_CALL Callback(uintptr_t userData, int32_t kind, const void *data,
                                    int32_t length) {
        ReenteringCallback *self = reinterpret_cast<ReenteringCallback *>(userData);
        if (kind == self->m_nKind && !self->m_bDone.exchange(true)) self->m_fnStep();
        SessionRecorder::Callback(self->m_recorder.UserData(), kind, data, length);
    }
    uintptr_t UserData() { return reinterpret_cast<uintptr_t>(this); }

    // Waits until the step has run (its call then reaches the recorder).
    bool WaitForStep() { return m_recorder.WaitFor(m_nKind); }

    SessionRecorder m_recorder;

private:
    std::atomic<int32_t> m_nKind{-1};
    std::function<void()> m_fnStep;
    std::atomic<bool> m_bDone{true};
};

// A command's result and how long it took.
struct STimedResult {
    int32_t nCode = -1;
    Clock::duration took{};
};

template <class Call>
STimedResult Timed(Call call) {
    const Clock::time_point start = Clock::now();
    STimedResult result;
    result.nCode = call();
    result.took = Clock::now() - start;
    return result;
}

class CallbackReentry : public CommandSimFixture {
protected:
    // "param" members that make the reentering callback the session's.
    Json::Value ToReentering(Json::Value extra = Json::Value(Json::objectValue)) {
        extra["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&ReenteringCallback::Callback));
        extra["userdata"] = Json::UInt64(m_reentering.UserData());
        return extra;
    }

    // The session is logged in and answers a blocking request from this thread.
    void ExpectSessionWorks() {
        EXPECT_EQ(Run("{\"key\":\"isconnect\"}"), RC_OK);
        char out[4096] = "";
        EXPECT_EQ(Cmd("getlastgps", JsonOf(R"({"block":1,"didl":["d1"]})"), nullptr, out,
                      sizeof out),
                  RC_OK);
    }

    void ExpectRefusalLogged(const std::string &key) {
        const std::string line = key + " refused: called on the callback thread";
        EXPECT_TRUE(m_capture.Contains(line)) << key;
        EXPECT_NE(FileText("TarvoLog_ERROR.txt").find(line), std::string::npos) << key;
    }

    ReenteringCallback m_reentering;
};

}  // namespace

TEST_F(CallbackReentry, StoppingCommandsFromACallbackAreRefusedAtOnceAndTheSessionGoesOn) {
    const std::string loginAgain = LoginCommand(ToReentering());
    const struct {
        const char *key;
        std::string command;
    } cases[] = {
        {"logoutserver", "{\"key\":\"logoutserver\"}"},
        {"uninit", "{\"key\":\"uninit\"}"},
        {"loginserver", loginAgain},
        {"init", "{\"key\":\"init\"}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        STimedResult refused;
        m_reentering.RunOnce(CB_LOGIN_OK, [&] { refused = Timed([&] { return Run(c.command); }); });
        const size_t loginsBefore = m_reentering.m_recorder.Count(CB_LOGIN_OK);
        // Each run logs in again, so the step runs on that login's notice.
        ASSERT_EQ(Run(loginAgain), RC_OK);
        ASSERT_TRUE(m_reentering.m_recorder.WaitFor(CB_LOGIN_OK, loginsBefore + 1));
        EXPECT_EQ(refused.nCode, RC_IN_CALLBACK);
        EXPECT_LT(refused.took, std::chrono::milliseconds(TimeBoundMs(1000)));
        ExpectRefusalLogged(c.key);
        ExpectSessionWorks();
    }
    // The stop from another thread returns, and ends the session.
    EXPECT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);
    EXPECT_EQ(Run("{\"key\":\"isconnect\"}"), RC_NOT_CONNECTED);
    EXPECT_EQ(m_reentering.m_recorder.Kinds().back(), CB_THREAD_END);
}

TEST_F(CallbackReentry, TheEndNoticeOfAStopRefusesThemTooAndTheStopReturns) {
    ASSERT_EQ(Run(LoginCommand(ToReentering())), RC_OK);
    ASSERT_TRUE(m_reentering.m_recorder.WaitFor(CB_LOGIN_OK));
    STimedResult logout, login;
    m_reentering.RunOnce(CB_THREAD_END, [&] {
        logout = Timed([] { return Run("{\"key\":\"logoutserver\"}"); });
        login = Timed([&] { return Run(LoginCommand(ToReentering())); });
    });
    // Here the stop holds what the commands would wait for, so they would wait for ever.
    EXPECT_EQ(Run("{\"key\":\"logoutserver\"}"), RC_OK);
    ASSERT_TRUE(m_reentering.WaitForStep());
    EXPECT_EQ(logout.nCode, RC_IN_CALLBACK);
    EXPECT_EQ(login.nCode, RC_IN_CALLBACK);
    EXPECT_LT(logout.took + login.took, std::chrono::milliseconds(TimeBoundMs(1000)));
    EXPECT_EQ(Run("{\"key\":\"isconnect\"}"), RC_NOT_CONNECTED);
    // A login from this thread starts the session again.
    LogIn();
    ExpectSessionWorks();
}

TEST_F(CallbackReentry, TheInterfaceObjectsFromANotifyObjectAreRefusedTheSameWay) {
    IDAConn *conn = GetIDAConn();
    NotifyRecorder notify;
    std::vector<STimedResult> results;
    notify.m_fnBefore = [&](const SNotifyCall &call) {
        if (call.what != "loginok" || !results.empty()) return;
        char answer[TARVO_LOGIN_ANSWER_SIZE] = "";
        results.push_back(Timed([&] { return conn->logoutserver(); }));
        results.push_back(Timed([&] { return conn->uninit(); }));
        results.push_back(Timed([&] {
            return conn->loginserver("127.0.0.1", m_gateway.Port(), 0, kUser, kPassword, 3,
                                     answer, sizeof answer);
        }));
        results.push_back(Timed([&] { return conn->init(); }));
    };
    conn->SetNotify(&notify);
    char answer[TARVO_LOGIN_ANSWER_SIZE] = "";
    ASSERT_EQ(conn->loginserver("127.0.0.1", m_gateway.Port(), 0, kUser, kPassword, 3, answer,
                                sizeof answer),
              RC_OK);
    ASSERT_TRUE(notify.WaitFor("loginok"));
    ASSERT_EQ(results.size(), 4u);
    for (const STimedResult &result : results) {
        EXPECT_EQ(result.nCode, RC_IN_CALLBACK);
        EXPECT_LT(result.took, std::chrono::milliseconds(TimeBoundMs(1000)));
    }
    for (const char *key : {"logoutserver", "uninit", "loginserver", "init"})
        ExpectRefusalLogged(key);
    ExpectSessionWorks();
    EXPECT_EQ(conn->uninit(), RC_OK);
    conn->SetNotify(nullptr);
}

TEST_F(CallbackReentry, ClosingTheHandleWhoseResultIsBeingDeliveredIsSafe) {
    LogIn();
    m_services.Responder().SetPlan("alarmpub", "qalarmsub", {SIM_ANSWER_NONE, 0, 0});
    std::atomic<uint32_t> handle{0};
    int32_t closed = -1, closedAgain = -1;
    m_reentering.RunOnce(CB_RESULT, [&] {
        const std::string close = HandleCommand("closehandle", handle);
        closed = Run(close);
        closedAgain = Run(close);
    });
    uint32_t made = 0;
    ASSERT_EQ(Cmd("queryalmsub", ToReentering(), &made), RC_OK);
    handle = made;
    // Answered only now that the callback knows the handle.
    ASSERT_TRUE(Eventually([&] { return !FramesOf("qalarmsub").empty(); }));
    const std::vector<SimFrame> requests = FramesOf("qalarmsub");
    m_services.Responder().SetPlan("alarmpub", "qalarmsub", {SIM_ANSWER_NOW, 0, 0});
    m_services.Responder().Answer(requests[0], "alarmpub", "qalarmsub", JsonOf(R"({"n":1})"));
    ASSERT_TRUE(m_reentering.WaitForStep());
    EXPECT_EQ(closed, RC_OK);
    EXPECT_EQ(closedAgain, RC_BAD_HANDLE);
    EXPECT_EQ(Run(HandleCommand("getresult", made)), RC_BAD_HANDLE);
    ExpectSessionWorks();
}

TEST_F(CallbackReentry, BlockingRequestsInACallbackAreAnsweredAsTheirAnswersArrive) {
    m_services.Gps().AddPosition("d1", JsonOf(R"({"lat":47.5})"));
    const std::string loginAgain = LoginCommand(ToReentering());
    const struct {
        const char *what;
        std::function<int32_t(std::string &)> request;
    } cases[] = {
        {"a blocking request",
         [](std::string &out) {
             std::vector<char> buffer(4096, '\0');
             const int32_t result =
                 Cmd("getlastgps", JsonOf(R"({"block":1,"timeout":20,"didl":["d1"]})"), nullptr,
                     buffer.data(), uint32_t(buffer.size()));
             out = buffer.data();
             return result;
         }},
        {"a blocking getresult of a request made in the callback",
         [](std::string &out) {
             uint32_t handle = 0;
             const int32_t sent = Cmd("getlastgps", JsonOf(R"({"didl":["d1"]})"), &handle);
             if (sent != RC_OK) return sent;
             std::vector<char> buffer(4096, '\0');
             const int32_t result =
                 Run(HandleCommand("getresult", handle, ",\"block\":1,\"time\":20"),
                     buffer.data(), uint32_t(buffer.size()));
             out = buffer.data();
             return result;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        STimedResult answered;
        std::string out;
        m_reentering.RunOnce(CB_LOGIN_OK, [&] { answered = Timed([&] { return c.request(out); }); });
        const size_t loginsBefore = m_reentering.m_recorder.Count(CB_LOGIN_OK);
        ASSERT_EQ(Run(loginAgain), RC_OK);
        ASSERT_TRUE(m_reentering.m_recorder.WaitFor(CB_LOGIN_OK, loginsBefore + 1));
        EXPECT_EQ(answered.nCode, RC_OK);
        // Far below the 20 s it may wait: it ended when its answer came.
        EXPECT_LT(answered.took, std::chrono::seconds(5));
        EXPECT_EQ(JsonOf(out)["d"][0]["devid"], "d1") << out;
    }
}

TEST_F(CallbackReentry, AStopEndsABlockingRequestThatACallbackWaitsIn) {
    m_services.Responder().SetPlan("ap", "qlgps", {SIM_ANSWER_NONE, 0, 0});
    std::atomic<bool> bWaiting{false};
    STimedResult asked;
    m_reentering.RunOnce(CB_LOGIN_OK, [&] {
        bWaiting = true;
        asked = Timed([] {
            char out[1024] = "";
            return Cmd("getlastgps", JsonOf(R"({"block":1,"timeout":20,"didl":["d1"]})"),
                       nullptr, out, sizeof out);
        });
    });
    ASSERT_EQ(Run(LoginCommand(ToReentering())), RC_OK);
    ASSERT_TRUE(Eventually([&] { return bWaiting.load() && !FramesOf("qlgps").empty(); }));
    // The stop waits for the callback thread, which waits for an answer that cannot come now.
    const STimedResult logout = Timed([] { return Run("{\"key\":\"logoutserver\"}"); });
    EXPECT_EQ(logout.nCode, RC_OK);
    EXPECT_LT(logout.took, std::chrono::milliseconds(TimeBoundMs(1000)));
    EXPECT_EQ(asked.nCode, RC_IN_CALLBACK);
    EXPECT_LT(asked.took, std::chrono::seconds(20));
    EXPECT_TRUE(m_capture.Contains("request wait ended: called on the callback thread"));
}
