// A session against the simulator's gateway, with its callbacks, debug lines and log files
// (in a state folder of the test process's own) at hand.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/Eventually.h"
#include "common/SessionOptionsKit.h"
#include "common/SessionRecorder.h"
#include "gateway/SimGateway.h"
#include "platform/Platform.h"
#include "session/Tarvo.h"
#include "support/Log.h"

class SessionSimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Before the first log line: the log folder is fixed by then.
        std::string base = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "/tmp";
        std::string folder = base + "/session-XXXXXX";
        ASSERT_NE(mkdtemp(&folder[0]), nullptr);
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
        ASSERT_TRUE(m_gateway.Start());
        SetDefaultCallback(m_session, &m_recorder);
    }

    void TearDown() override {
        m_session.Stop();
        m_gateway.Stop();
        plat::SetTimeScale(1);
    }

    // Starts the session on the simulator and waits for its connection and its login, which
    // goes unanswered; the frames and debug lines seen so far are then forgotten.
    void Connect() {
        m_session.SetGateAddress("127.0.0.1", m_gateway.Port());
        m_session.Start();
        ASSERT_TRUE(m_recorder.WaitFor(CB_CONNECTED));
        ASSERT_TRUE(m_gateway.WaitForConnections(1));
        ASSERT_TRUE(m_gateway.WaitForFrames(1));
        m_gateway.ClearFrames();
        m_capture.Clear();
    }

    std::string ErrorFile() {
        std::ifstream in(GetLogFolder() + "/TarvoLog_ERROR.txt", std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    DebugCapture m_capture;
    SessionRecorder m_recorder;
    CSimGateway m_gateway;
    CTarvo m_session;
};
