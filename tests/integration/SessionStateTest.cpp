// "getsessionstate" through the public entry against the simulator: the session's state, its
// login and what it has counted, through a login, drops, relogins, refusals and a logout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/CallbackGate.h"
#include "common/LoginSimFixture.h"
#include "common/WebClosedPort.h"
#include "gateway/SimFrame.h"

namespace {

const char kStateCommand[] = "{\"key\":\"getsessionstate\"}";

class SessionStateTest : public LoginSimFixture {
protected:
    static Json::Value State() {
        std::vector<char> buffer(64 * 1024);
        EXPECT_EQ(Run(kStateCommand, buffer.data(), uint32_t(buffer.size())), RC_OK);
        return JsonOf(buffer.data());
    }
    static uint64_t Count(const char *member) { return State()[member].asUInt64(); }

    // The first state that `holds`, or the last one when none came within the wait.
    template <class Predicate>
    static Json::Value StateWhen(Predicate holds) {
        Json::Value state;
        EXPECT_TRUE(Eventually([&] { return holds(state = State()); }));
        return state;
    }
    static Json::Value StateOnceCounted(const char *member, uint64_t count) {
        return StateWhen([&](const Json::Value &state) { return state[member].asUInt64() >= count; });
    }

    static void ExpectCounts(const Json::Value &state,
                             const std::vector<std::pair<const char *, uint64_t>> &counts) {
        for (const auto &count : counts)
            EXPECT_EQ(state[count.first].asUInt64(), count.second) << count.first;
    }
};

Json::Value Member(const char *name, const Json::Value &value) {
    Json::Value object(Json::objectValue);
    object[name] = value;
    return object;
}

}  // namespace

TEST_F(SessionStateTest, BeforeInitAndAfterUninitTheSessionIsIdleWithNothingCounted) {
    LogIn();
    EXPECT_EQ(Count("connectsmade"), 1u);
    ASSERT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);
    const Json::Value state = State();
    const Json::Value expected = JsonOf(R"({
        "state": 0, "statename": "idle", "loginstatus": 0, "loginstatusname": "none",
        "loggedin": false, "clientid": 0, "gatewayip": "", "gatewayport": 0,
        "gatewayfound": "direct", "keepalivesec": 10, "tls": false, "tlsinuse": "",
        "connectsmade": 0, "connectslost": 0, "connectsfailed": 0,
        "loginsaccepted": 0, "loginsrefused": 0, "reloginsaccepted": 0, "reloginsrefused": 0,
        "lastconnecterror": {"code": 0, "text": ""},
        "lastloginrefusal": {"errorcode": 0, "relogin": false, "text": ""},
        "lasttlsrefusal": "", "handlers": 0, "queuemessages": 0, "queuemessagesmax": 10000,
        "queuebytes": 0, "queuebytesmax": 16777216,
        "framesin": 0, "bytesin": 0, "framesout": 0, "bytesout": 0})");
    EXPECT_EQ(state, expected) << WriteCompactJson(state);
    // Answered the same before "init" as after it.
    ASSERT_EQ(Run("{\"key\":\"init\"}"), RC_OK);
    EXPECT_EQ(State(), expected);
}

TEST_F(SessionStateTest, FollowsALoginADropAReloginARefusedReloginARefusedLoginAndALogout) {
    LogIn();
    TimeScale fast(10);  // the second's wait before each reconnection
    Json::Value state = State();
    EXPECT_EQ(state["state"], 2);
    EXPECT_EQ(state["statename"], "connected");
    EXPECT_EQ(state["loginstatus"], 2);
    EXPECT_EQ(state["loginstatusname"], "loggedin");
    EXPECT_EQ(state["loggedin"], true);
    EXPECT_EQ(state["clientid"].asUInt(), m_login.LastClientId());
    EXPECT_EQ(state["gatewayip"], "127.0.0.1");
    EXPECT_EQ(state["gatewayport"].asUInt(), m_gateway.Port());
    EXPECT_EQ(state["gatewayfound"], "direct");
    EXPECT_EQ(state["keepalivesec"].asInt(), GetTarvo().GetKeepAliveSec());
    ExpectCounts(state, {{"connectsmade", 1}, {"connectslost", 0}, {"loginsaccepted", 1}});

    // An accepted relogin posts no notice: the state shows it.
    m_gateway.CloseConnections();
    state = StateWhen([](const Json::Value &now) {
        return now["reloginsaccepted"] == 1 && now["loggedin"] == true;
    });
    EXPECT_EQ(state["statename"], "connected");
    EXPECT_EQ(state["loginstatusname"], "loggedin");
    ExpectCounts(state, {{"connectsmade", 2}, {"connectslost", 1}, {"loginsaccepted", 1}});
    EXPECT_EQ(m_recorder.Count(CB_LOGIN_OK), 1u);

    m_login.SetReloginCode(5);
    m_gateway.CloseConnections();
    state = StateOnceCounted("reloginsrefused", 1);
    EXPECT_EQ(state["loggedin"], false);
    EXPECT_EQ(state["lastloginrefusal"],
              JsonOf(R"({"errorcode":5,"relogin":true,"text":"{\"errorcode\":5}"})"));

    // The refused relogin makes the next connection log in fully, and that is refused.
    m_login.SetReloginCode(0);
    m_login.SetRefusal(7);
    m_gateway.CloseConnections();
    // Counted before the status shows it.
    state = StateWhen([](const Json::Value &now) { return now["loginstatus"] == 3; });
    EXPECT_EQ(state["loginstatusname"], "refused");
    EXPECT_EQ(state["loggedin"], false);
    EXPECT_EQ(state["lastloginrefusal"],
              JsonOf(R"({"errorcode":7,"relogin":false,"text":"{\"errorcode\":7}"})"));
    const std::vector<std::pair<const char *, uint64_t>> history = {
        {"connectsmade", 4},     {"connectslost", 3},      {"loginsaccepted", 1},
        {"loginsrefused", 1},    {"reloginsaccepted", 1},  {"reloginsrefused", 1}};
    ExpectCounts(state, history);

    // A logout ends the session but keeps its history; closing is not a lost connection.
    ASSERT_EQ(Run("{\"key\":\"logoutserver\"}"), RC_OK);
    state = State();
    EXPECT_EQ(state["statename"], "idle");
    EXPECT_EQ(state["loginstatusname"], "none");
    EXPECT_EQ(state["loggedin"], false);
    ExpectCounts(state, history);
    EXPECT_EQ(state["lastloginrefusal"]["errorcode"], 7);
}

TEST_F(SessionStateTest, RefusalThatRepeatsThePasswordIsKeptMasked) {
    m_gateway.SetAnswerer("cmanm", "clientlogin",
                          [](const SimFrame &, const Json::Value &request, Json::Value &response) {
                              const Json::Value &sent = request["parameter"];
                              response["errorcode"] = 2;
                              response["errorcause"] = "wrong password " + sent["key"].asString();
                              response["echo"]["password"] = sent["key"];
                              response["echo"]["user"] = sent["user"];
                              return true;
                          });
    EXPECT_EQ(Run(LoginCommand(Member("block", 1))), RC_LOGIN_REJECTED);
    const Json::Value refusal = State()["lastloginrefusal"];
    EXPECT_EQ(refusal["errorcode"], 2);
    const std::string text = refusal["text"].asString();
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(JsonOf(text), JsonOf(R"({"errorcause":"wrong password ***","errorcode":2,
                                       "echo":{"password":"***","user":"alice"}})"))
        << text;
}

TEST_F(SessionStateTest, FailedConnectionShowsTheReasonItLogged) {
    WebClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    ASSERT_EQ(Run(LoginCommand(Member("svrport", closed.Port()))), RC_OK);
    const Json::Value state = StateOnceCounted("connectsfailed", 1);
    EXPECT_EQ(state["statename"], "connecting");
    EXPECT_EQ(state["connectsmade"], 0);
    const Json::Value &error = state["lastconnecterror"];
    const std::string text = error["text"].asString();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("error=" + std::to_string(error["code"].asInt64())), std::string::npos)
        << text;
    ASSERT_TRUE(Eventually([&] {
        return FileText("TarvoLog_ERROR.txt")
                   .find("Connect to 127.0.0.1:" + std::to_string(closed.Port()) + " failed, " +
                         text) != std::string::npos;
    }));
}

TEST_F(SessionStateTest, LiveHandlersAndTheCallbackQueue) {
    // The connection's notice holds the callback thread: the login's notice waits behind it.
    CallbackGate gate({CB_CONNECTED});
    Json::Value extra = Member("callback", Json::UInt64(reinterpret_cast<uintptr_t>(
                                               &CallbackGate::Callback)));
    extra["userdata"] = Json::UInt64(gate.UserData());
    extra["cbqueuemsgs"] = 50;
    extra["cbqueuebytes"] = 4096;
    ASSERT_EQ(Run(LoginCommand(extra)), RC_OK);
    ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1; }));
    Json::Value state = StateOnceCounted("queuemessages", 1);
    EXPECT_EQ(state["queuemessages"], 1);
    EXPECT_GT(state["queuebytes"].asUInt64(), 0u);
    EXPECT_EQ(state["queuemessagesmax"], 50);
    EXPECT_EQ(state["queuebytesmax"], 4096);
    gate.Open();
    ASSERT_TRUE(gate.m_recorder.WaitFor(CB_LOGIN_OK));
    EXPECT_TRUE(Eventually([&] { return Count("queuemessages") == 0; }));

    // The login's handler leaves after its lifetime; then only the request's lives.
    {
        TimeScale fast(100);
        ASSERT_TRUE(Eventually([&] { return Count("handlers") == 0; }));
    }
    uint32_t handle = 0;
    ASSERT_EQ(RunCommand(R"({"key":"getlastgps","param":{"didl":["7"]}})", nullptr, 0, nullptr,
                         &handle),
              RC_OK);
    EXPECT_EQ(Count("handlers"), 1u);
    ASSERT_EQ(Run(HandleCommand("closehandle", handle)), RC_OK);
    EXPECT_EQ(Count("handlers"), 0u);
    // The callback thread's last call reaches the gate while it lives.
    EXPECT_EQ(Run("{\"key\":\"logoutserver\"}"), RC_OK);
}

TEST_F(SessionStateTest, FramesAndBytesBothWays) {
    LogIn();
    // Out: every frame the gateway received, byte for byte.
    const auto sentAll = [&] {
        const Json::Value state = State();
        uint64_t bytes = 0;
        for (const SimFrame &frame : m_gateway.Frames()) bytes += frame.raw.size();
        return state["framesout"].asUInt64() == m_gateway.FrameCount() &&
               state["bytesout"].asUInt64() == bytes;
    };
    EXPECT_TRUE(Eventually(sentAll));
    ASSERT_EQ(GetTarvo().SendJsonPacket(SVRTYPE_AS, 0, "{\"module\":\"x\",\"operation\":\"y\"}"),
              RC_OK);
    ASSERT_TRUE(m_gateway.WaitForFrames(2));
    EXPECT_TRUE(Eventually(sentAll));

    // In: at least the login's answer, then each pushed frame with its bytes.
    const Json::Value before = State();
    EXPECT_GE(before["framesin"].asUInt64(), 1u);
    EXPECT_GE(before["bytesin"].asUInt64(), before["framesin"].asUInt64() * SIM_HEADER_SIZE);
    const std::string push =
        SimEncodeFrame(0, 0x61730000, "{\"module\":\"nosuchmodule\",\"operation\":\"tell\"}");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_gateway.SendRaw(push));
    const Json::Value after =
        StateOnceCounted("framesin", before["framesin"].asUInt64() + 3);
    EXPECT_GE(after["bytesin"].asUInt64(), before["bytesin"].asUInt64() + 3 * push.size());
}

TEST_F(SessionStateTest, OutputThatDoesNotFitIsRefusedAndNothingWritten) {
    std::vector<char> whole(64 * 1024);
    ASSERT_EQ(Run(kStateCommand, whole.data(), uint32_t(whole.size())), RC_OK);
    const std::string text = whole.data();
    ASSERT_FALSE(text.empty());
    const struct {
        bool bBuffer;
        uint32_t size;
        int32_t result;
    } cases[] = {
        {false, 0, RC_BUFFER_SMALL},
        {true, 0, RC_BUFFER_SMALL},
        {true, uint32_t(text.size()), RC_BUFFER_SMALL},  // no room for the zero
        {true, uint32_t(text.size()) + 1, RC_OK},
    };
    for (const auto &c : cases) {
        std::vector<char> buffer(text.size() + 8, 'x');
        int32_t extra = -7;
        uint32_t ret = 9;
        EXPECT_EQ(RunCommand(kStateCommand, c.bBuffer ? buffer.data() : nullptr, c.size, &extra,
                             &ret),
                  c.result)
            << c.size;
        const std::string written(buffer.data(), text.size() + 1);
        EXPECT_EQ(written, c.result == RC_OK ? text + '\0' : std::string(text.size() + 1, 'x'));
        EXPECT_EQ(extra, -7);
        EXPECT_EQ(ret, 9u);
    }
}
