// The library's one session driven through its commands against the simulator's gateway, with
// logins answered from a table of users.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "common/DebugCapture.h"
#include "common/Eventually.h"
#include "common/TestFiles.h"
#include "common/HandlerTestKit.h"
#include "common/SessionRecorder.h"
#include "gateway/SimGateway.h"
#include "gateway/SimLoginService.h"
#include "platform/Platform.h"
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "tarvo/TarvoLib.h"

class LoginSimFixture : public ::testing::Test {
protected:
    static constexpr const char *kUser = "alice";
    static constexpr const char *kPassword = "pw-of-alice";

    void SetUp() override {
        // Before the first log line: the log folder is fixed by then.
        UseFreshStateFolder("login-");
        m_login.AddUser(kUser, kPassword);
        m_login.Attach(m_gateway);
        ASSERT_TRUE(m_gateway.Start(0, m_eLoopback));
        ASSERT_EQ(Run("{\"key\":\"init\"}"), RC_OK);
    }

    void TearDown() override {
        Run("{\"key\":\"uninit\"}");
        m_gateway.Stop();
        plat::SetTimeScale(1);
    }

    static int32_t Run(const std::string &command, char *pOutBuf = nullptr, uint32_t size = 0) {
        return RunCommand(command, pOutBuf, size);
    }

    // A "loginserver" command for the simulator and the recorder; `extra` adds or replaces
    // members of "param".
    std::string LoginCommand(const Json::Value &extra = Json::Value(Json::objectValue)) {
        Json::Value command = SimLoginCommand(
            m_gateway.Port(), kUser, kPassword,
            reinterpret_cast<uintptr_t>(&SessionRecorder::Callback), m_recorder.UserData());
        Json::Value &param = command["param"];
        param["svrip"] = m_gateway.Host();
        for (const std::string &name : extra.getMemberNames()) param[name] = extra[name];
        return WriteCompactJson(command);
    }

    // Logs in without waiting and waits for the accepted login's notice.
    void LogIn(const Json::Value &extra = Json::Value(Json::objectValue)) {
        ASSERT_EQ(Run(LoginCommand(extra)), RC_OK);
        ASSERT_TRUE(m_recorder.WaitFor(CB_LOGIN_OK));
    }

    // The frames of one operation the gateway received, in order.
    std::vector<SimFrame> FramesOf(const std::string &operation) {
        std::vector<SimFrame> found;
        for (const SimFrame &frame : m_gateway.Frames()) {
            Json::Value message;
            if (ParseJson(frame.Text(), message) && message.isObject() &&
                message["operation"] == operation)
                found.push_back(frame);
        }
        return found;
    }

    static std::string FileText(const std::string &name) {
        return ReadTextFile(PathIn(GetLogFolder(), name));
    }

    // Every line the session wrote: debug lines and the log files of its folder.
    std::string EverythingLogged() {
        std::string logged;
        for (const std::string &line : m_capture.Lines()) logged += line;
        for (const std::string &file : FilesIn(GetLogFolder())) logged += ReadTextFile(file);
        return logged;
    }

    // The data of the last call of `kind` as JSON.
    Json::Value LastData(int32_t kind) {
        Json::Value value;
        for (const SessionRecorder::Call &call : m_recorder.Calls())
            if (call.kind == kind) ParseJson(call.data.c_str(), value);
        return value;
    }

    // Where the simulator listens; set before SetUp.
    sim::ELoopback m_eLoopback = sim::ELoopback::V4;
    DebugCapture m_capture;
    SessionRecorder m_recorder;
    CSimLoginService m_login;
    CSimGateway m_gateway;
};
