// What every gateway request carries to the gateway: the members the platform reads, never the
// application's callback and user data (addresses in its process) nor the library's own
// "block" and "timeout". "sendmsg" is left out: its frame is the application's own bytes.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/CommandSimFixture.h"

namespace {

// One frame a command sends, and what its "parameter" must hold.
struct SFrameShape {
    const char *pszOperation;
    std::vector<const char *> vecMembers;
    // The one option member that the message itself defines, when it has one.
    const char *pszOwnOption = nullptr;
};

struct SRequestCase {
    const char *pszKey;
    const char *pszParam;  // the platform's members; the options are added to them
    std::vector<SFrameShape> vecFrames;
};

const int kTimeout = 7;

const SFrameShape kRegAlarm = {"regalarm", {"type", "id", "pnum", "lantype", "userid"}};
const SFrameShape kStoredQuery = {
    "queryalarm",
    {"grade", "dealtype", "curcount", "pageindex", "starttime", "endtime", "latetime", "userid"}};
const SFrameShape kRegOnline = {"regols", {"iszip", "userid"}};
const SFrameShape kSubGps = {"subgps", {"gidl", "didl", "area", "userid"}};
const SFrameShape kRegPush = {"regpush", {"type", "id", "pnum", "lantype", "userid"}};

const char kRegistration[] = R"({"type":1,"id":"x","pnum":"p","lantype":0,"grade":1})";
const char kGpsArea[] = R"({"gidl":[1],"didl":["d1"],"area":"a"})";

// The commands that register something the session sends again after a reconnection.
const SRequestCase kRegistrations[] = {
    {"startrecvalmandquery", kRegistration, {kRegAlarm, kStoredQuery}},
    {"recvdevonline", "{}", {kRegOnline}},
    {"dyngpssub", kGpsArea, {kSubGps}},
    {"startpushalm", kRegistration, {kRegPush}},
};

const SRequestCase kRequests[] = {
    {"addalmsub", R"({"gidl":[1],"didl":["d1"],"alarmtypel":[3]})",
     {{"addalarmsub", {"gidl", "didl", "alarmtypel", "userid"}}}},
    {"delalmsub", R"({"gidl":[1],"didl":["d1"],"alarmtypel":[3]})",
     {{"delalarmsub", {"gidl", "didl", "alarmtypel", "userid"}}}},
    {"queryalmsub", R"({"gidl":[1],"didl":["d1"]})", {{"qalarmsub", {"gidl", "didl", "userid"}}}},
    {"dealalarm", R"({"alarmidl":["a1"],"dealtype":2,"alarmdes":"seen","alarmtype":[1],
                      "didl":["d1"]})",
     {{"dealalarm", {"alarmidl", "dealtype", "alarmdes", "alarmtype", "didl", "userid"}}}},
    {"queryofflinealm", R"({"idlist":["d1"],"grade":1,"curcount":5})",
     {{"queryalarm", {"idlist", "grade", "dealtype", "curcount", "pageindex", "userid"},
       "timeout"}}},
    {"startrecvalm", kRegistration, {kRegAlarm}},
    {"startrecvalmandquery", kRegistration, {kRegAlarm, kStoredQuery}},
    {"stoprecvalm", kRegistration, {{"unregalarms", {"type", "id", "pnum", "userid"}}}},
    {"startpushalm", kRegistration, {kRegPush}},
    {"stoppushalm", kRegistration, {{"unregpush", {"type", "id", "pnum", "userid"}}}},
    {"dyngpssub", kGpsArea, {kSubGps}},
    {"dyngpsunsub", "{}", {{"unsubgps", {"userid"}}}},
    {"getlastgps", R"({"didl":["d1"],"gid":1})", {{"qlgps", {"didl", "gid", "userid"}}}},
    {"getcalendar", R"({"devid":"d1","filetype":1,"streamtype":0,"calendartype":0,
                        "querytime":"2026-12"})",
     {{"getcalendar", {"devid", "filetype", "streamtype", "calendartype", "querytime", "userid"}}}},
    {"getdevonline", R"({"didl":["d1"]})", {{"getoldevice", {"didl", "iszip", "userid"}}}},
    {"recvdevonline", "{}", {kRegOnline}},
    {"stopdevonline", "{}", {{"unregols", {"userid"}}}},
};

class RequestAddress : public CommandSimFixture {
protected:
    // The case's members with every option: a callback and user data of its own (not the
    // session's default one), no waiting, and a time-out.
    Json::Value WithOptions(const SRequestCase &row) {
        Json::Value param = JsonOf(row.pszParam);
        param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback));
        param["userdata"] = Json::UInt64(m_commands.UserData());
        param["block"] = 0;
        param["timeout"] = kTimeout;
        return param;
    }

    // Runs the case's command; the last frame of each of its operations once they are there.
    std::vector<SimFrame> Send(const SRequestCase &row) {
        std::map<std::string, size_t> before;
        for (const SFrameShape &shape : row.vecFrames)
            before[shape.pszOperation] = FramesOf(shape.pszOperation).size();
        uint32_t handle = 0;
        EXPECT_EQ(Cmd(row.pszKey, WithOptions(row), &handle), RC_OK);
        std::vector<SimFrame> sent;
        for (const SFrameShape &shape : row.vecFrames) {
            EXPECT_TRUE(Eventually([&] {
                return FramesOf(shape.pszOperation).size() > before[shape.pszOperation];
            })) << shape.pszOperation;
            const std::vector<SimFrame> frames = FramesOf(shape.pszOperation);
            sent.push_back(frames.empty() ? SimFrame() : frames.back());
        }
        return sent;
    }

    static void ExpectShape(const SimFrame &frame, const SFrameShape &shape) {
        SCOPED_TRACE(frame.Text());
        const Json::Value message = MessageOf(frame);
        ASSERT_EQ(message["operation"], shape.pszOperation);
        const Json::Value &parameter = message["parameter"];
        for (const char *member : shape.vecMembers)
            EXPECT_TRUE(parameter.isMember(member)) << member;
        for (const char *option : {"block", "timeout", "callback", "userdata"}) {
            const bool bOwn = shape.pszOwnOption && std::string(option) == shape.pszOwnOption;
            EXPECT_EQ(parameter.isMember(option), bOwn) << option;
            if (bOwn) {
                EXPECT_EQ(parameter[option], kTimeout) << option;
            }
        }
        // The stored-alarm query's saved options keep their members, with no address.
        if (message.isMember("saveparam")) {
            EXPECT_EQ(message["saveparam"],
                      JsonOf(R"({"param":{"timeout":7,"callback":0,"userdata":0}})"));
        }
    }

    // No frame the gateway got holds an address of this process in decimal.
    void ExpectNoAddressSent() {
        const std::vector<std::string> addresses = {
            std::to_string(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback)),
            std::to_string(m_recorder.UserData()), std::to_string(m_commands.UserData())};
        const std::vector<SimFrame> frames = m_gateway.Frames();
        EXPECT_FALSE(frames.empty());
        for (const SimFrame &frame : frames)
            for (const std::string &address : addresses)
                EXPECT_EQ(frame.raw.find(address), std::string::npos) << frame.Text();
    }

    SessionRecorder m_commands;
};

}  // namespace

TEST_F(RequestAddress, EveryRequestCarriesThePlatformsMembersAndNoAddress) {
    LogIn();
    for (const SRequestCase &row : kRequests) {
        SCOPED_TRACE(row.pszKey);
        const std::vector<SimFrame> sent = Send(row);
        for (size_t i = 0; i < sent.size(); ++i) ExpectShape(sent[i], row.vecFrames[i]);
    }
    ASSERT_FALSE(FramesOf("clientlogin").empty());
    ExpectNoAddressSent();
}

// The registrations sent again after a reconnection are the ones first sent, byte for byte,
// and the stored alarms that the query sent again finds still reach the command's callback.
TEST_F(RequestAddress, ReplayedRegistrationsCarryNoAddress) {
    LogIn();
    std::map<std::string, std::string> first;
    for (const SRequestCase &row : kRegistrations) {
        SCOPED_TRACE(row.pszKey);
        const std::vector<SimFrame> sent = Send(row);
        for (size_t i = 0; i < sent.size(); ++i) {
            ExpectShape(sent[i], row.vecFrames[i]);
            first[row.vecFrames[i].pszOperation] = sent[i].Text();
        }
    }
    Json::Value alarm(Json::objectValue);
    alarm["alarmid"] = "held-while-away";
    alarm["devid"] = "d1";
    ASSERT_TRUE(m_services.Alarms().AddAlarm(alarm, false));

    m_login.SetReloginCode(600);  // the next connection logs in fully and replays
    m_gateway.CloseConnections();
    ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK, 2));
    for (const auto &sent : first) {
        SCOPED_TRACE(sent.first);
        ASSERT_TRUE(Eventually([&] {
            for (const SimFrame &frame : FramesOf(sent.first))
                if (frame.connection == 1) return true;
            return false;
        }));
        for (const SimFrame &frame : FramesOf(sent.first))
            if (frame.connection == 1) {
                EXPECT_EQ(frame.Text(), sent.second);
            }
    }
    ExpectNoAddressSent();
    ASSERT_TRUE(Eventually([&] {
        for (const SessionRecorder::Call &call : m_commands.Calls())
            if (call.kind == CB_ALARM && call.data.find("held-while-away") != std::string::npos)
                return true;
        return false;
    }));
}
