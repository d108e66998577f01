// Every handle-creating gateway command against the simulator: the message the gateway
// receives, and the answer by callback, by "getresult" and when blocking.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/CommandSimFixture.h"

namespace {

// One command as the application names it, with the module, operation and server type that its
// message must carry at the gateway. Two tests walk the same rows, one logged in and one before
// login.
struct SRoundTrip {
    const char *pszKey;
    const char *pszModule;
    const char *pszOperation;
    uint16_t nSvrType;
    // "parameter" starts as a copy of "param".
    bool bCopy;
};

// A key and its operation may differ: "getdevonline" must leave as "getoldevice" for module "ols".
// No key or operation appears twice, and the round trip test relies on that when it counts frames
// and deliveries by name without clearing anything between rows.
const SRoundTrip kRoundTrips[] = {
    {"addalmsub", "alarmpub", "addalarmsub", SVRTYPE_AS, true},
    {"delalmsub", "alarmpub", "delalarmsub", SVRTYPE_AS, true},
    {"queryalmsub", "alarmpub", "qalarmsub", SVRTYPE_AS, true},
    {"dealalarm", "alarmpub", "dealalarm", SVRTYPE_AS, true},
    {"queryofflinealm", "alarmpub", "queryalarm", SVRTYPE_AS, true},
    {"startrecvalm", "alarmpub", "regalarm", SVRTYPE_AS, true},
    {"stoprecvalm", "alarmpub", "unregalarms", SVRTYPE_AS, false},
    {"startpushalm", "alarmpub", "regpush", SVRTYPE_AS, true},
    {"stoppushalm", "alarmpub", "unregpush", SVRTYPE_AS, true},
    {"dyngpssub", "alarmpub", "subgps", SVRTYPE_AS, true},
    {"dyngpsunsub", "alarmpub", "unsubgps", SVRTYPE_AS, true},
    {"getlastgps", "ap", "qlgps", SVRTYPE_AS, true},
    {"getcalendar", "storm", "getcalendar", SVRTYPE_CG, true},
    {"getdevonline", "ols", "getoldevice", SVRTYPE_OS, false},
};

class CommandRoundTrip : public CommandSimFixture {};

}  // namespace

// Each row is sent twice on one login: first with a callback and no "block", then with "block" set
// to 1. The frame count for its operation therefore goes from 1 to 2, while the delivery count
// stays at 1.
TEST_F(CommandRoundTrip, ByHandleByCallbackAndBlocking) {
    LogIn();
    for (const SRoundTrip &row : kRoundTrips) {
        SCOPED_TRACE(row.pszKey);
        Json::Value param(Json::objectValue);
        // A caller must not be able to speak for another user: this value has to be replaced by
        // the logged-in one. The unknown member "extra" shows whether "param" was copied whole or
        // only picked from.
        param["userid"] = "intruder";
        param["extra"] = 1;
        param["didl"].append("d1");

        uint32_t handle = 0;
        ASSERT_EQ(Cmd(row.pszKey, WithCallback(param), &handle), RC_OK);
        EXPECT_NE(handle, 0u);
        const std::vector<Json::Value> sent = WaitForMessages(row.pszOperation);
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<SimFrame> frames = FramesOf(row.pszOperation);
        EXPECT_EQ(frames[0].ServerType(), row.nSvrType);
        EXPECT_EQ(frames[0].id & 0xFFFF, 0u);
        EXPECT_EQ(sent[0]["module"], row.pszModule);
        const Json::Value &parameter = sent[0]["parameter"];
        EXPECT_EQ(parameter["userid"], kUser);
        EXPECT_EQ(parameter.isMember("extra"), row.bCopy);
        // "getoldevice" takes the device ids over; "unregalarms" only "type", "id", "pnum".
        EXPECT_EQ(parameter.isMember("didl"), std::string(row.pszKey) != "stoprecvalm");
        if (parameter.isMember("didl")) {
            EXPECT_EQ(parameter["didl"], param["didl"]);
        }

        // Waiting for the callback first means the answer is in before "getresult" asks for it.
        // The check after it also shows that delivery by callback does not use the answer up.
        ASSERT_TRUE(Eventually([&] { return !Deliveries(row.pszKey).empty(); }));
        EXPECT_EQ(Deliveries(row.pszKey)[0]["response"]["errorcode"], 0);
        char out[4096];
        EXPECT_EQ(TARVO_JsonCommand(HandleCommand("getresult", handle).c_str(), nullptr, out,
                                    sizeof out, nullptr),
                  RC_OK);
        EXPECT_EQ(JsonOf(out)["errorcode"], 0);

        // Blocking: the answer itself, nothing by callback.
        param["block"] = 1;
        uint32_t blockingHandle = 0;
        // The buffer still holds the "getresult" answer, which has "errorcode" 0 too. Without
        // clearing it, a blocking call that wrote nothing would pass the check below.
        memset(out, 0, sizeof out);
        EXPECT_EQ(Cmd(row.pszKey, WithCallback(param), &blockingHandle, out, sizeof out), RC_OK);
        EXPECT_NE(blockingHandle, 0u);
        EXPECT_EQ(JsonOf(out)["errorcode"], 0);
        EXPECT_EQ(FramesOf(row.pszOperation).size(), 2u);
        EXPECT_EQ(Deliveries(row.pszKey).size(), 1u);
    }
}

// The simulator's plan for "qlgps" is replaced before each call, so one command goes through an
// error, a short buffer, a doubled answer, a late one and none at all. A server error is the
// command's own result: errorcode 7 comes back as 7.
TEST_F(CommandRoundTrip, BlockingOutcomes) {
    LogIn();
    struct SCase {
        SSimAnswerPlan plan;
        uint32_t nBufferSize;
        int32_t nResult;
    } cases[] = {
        {{SIM_ANSWER_ERROR, 0, 7}, 256, 7},
        {{SIM_ANSWER_NOW, 0, 0}, 8, RC_BUFFER_SMALL},
        {{SIM_ANSWER_TWICE, 0, 0}, 256, RC_OK},
        {{SIM_ANSWER_LATE, 300, 0}, 256, RC_OK},
        {{SIM_ANSWER_NONE, 0, 0}, 256, RC_TIMEOUT},
    };
    Json::Value param(Json::objectValue);
    param["block"] = 1;
    // One timeout serves all the cases: the late answer must still arrive within it, and the
    // missing one must run into it.
    param["timeout"] = 2;
    param["didl"].append("d1");
    for (const SCase &row : cases) {
        SCOPED_TRACE(row.plan.mode);
        m_services.Responder().SetPlan("ap", "qlgps", row.plan);
        // The fill makes any write visible, and the string is exactly as long as the size passed.
        // With 8 bytes the answer cannot fit, since the quoted name "errorcode" alone takes 11.
        std::string out(row.nBufferSize, '#');
        EXPECT_EQ(Cmd("getlastgps", param, nullptr, &out[0], row.nBufferSize), row.nResult);
        // On these two results the buffer must stay as the caller left it, without even a
        // terminator or a cut-off answer.
        if (row.nResult == RC_BUFFER_SMALL || row.nResult == RC_TIMEOUT) {
            EXPECT_EQ(out, std::string(row.nBufferSize, '#'));
        }
        if (row.nResult == 7) {
            EXPECT_EQ(JsonOf(out.c_str()), JsonOf(R"({"errorcode":7})"));
        }
    }
}

// Unchecked commands try the send, which fails: none leaves a handler or a handle.
TEST_F(CommandRoundTrip, CommandsReturn204BeforeLogin) {
    for (const SRoundTrip &row : kRoundTrips) {
        uint32_t handle = 0;
        EXPECT_EQ(Cmd(row.pszKey, Json::Value(Json::objectValue), &handle), RC_NOT_CONNECTED)
            << row.pszKey;
        EXPECT_EQ(handle, 0u) << row.pszKey;
    }
    // Counted once after the loop, so a handler left behind by any row fails here.
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
}
