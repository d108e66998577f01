// The gateway's answers to the session's full logins and relogins.
#include <string>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/DebugCapture.h"
#include "common/HandlerTestKit.h"

namespace {

class LoginAnswerTest : public ::testing::Test {
protected:
    // The answer as the session's router receives it.
    static void Answer(const std::string &operation, const std::string &response) {
        const std::string text = "{\"module\":\"cmanm\",\"operation\":\"" + operation +
                                 "\",\"response\":" + response + "}";
        SPacket packet;
        ClearPacket(packet);
        GetTarvo().Inbound().Route(packet, reinterpret_cast<const uint8_t *>(text.c_str()),
                                   uint32_t(text.size() + 1));
    }
    std::vector<std::string> Texts(int32_t kind) {
        EXPECT_TRUE(m_session.Flush());
        return m_session.Texts(kind);
    }

    // Declared before the session so that it is built first and destroyed last, and hears what the
    // session logs in between.
    DebugCapture m_capture;
    HandlerSession m_session;
};

}  // namespace

// Halving drops the remainder: 12 gives 6 and 11 gives 5, while 1 gives 0 and is raised to 5. A
// text, or a number too large for 32 signed bits such as 3000000000, ends at the minimum as if the
// member were absent.
TEST_F(LoginAnswerTest, KeepAliveIntervalIsHalfTheAnnouncedKeepLiveAndAtLeastFive) {
    const struct {
        const char *keepLive;  // member text, empty for none
        int32_t seconds;
    } cases[] = {
        {"", 5}, {",\"keeplive\":30", 15}, {",\"keeplive\":1", 5}, {",\"keeplive\":12", 6},
        {",\"keeplive\":11", 5}, {",\"keeplive\":0", 5}, {",\"keeplive\":-8", 5},
        {",\"keeplive\":\"30\"", 5}, {",\"keeplive\":3000000000", 5},
    };
    for (const auto &c : cases) {
        Answer("clientlogin", std::string("{\"errorcode\":0,\"clientid\":5") + c.keepLive + "}");
        EXPECT_EQ(GetTarvo().GetKeepAliveSec(), c.seconds) << c.keepLive;
    }
    // A refused login sets the interval all the same.
    Answer("clientlogin", R"({"errorcode":2,"keeplive":40})");
    EXPECT_EQ(GetTarvo().GetKeepAliveSec(), 20);
}

// The accepted id 7 has to survive four answers: one without an id, one with zero, one with the id
// as text, and a refusal that carries a valid id.
TEST_F(LoginAnswerTest, ClientIdComesOnlyFromAcceptedAnswersThatCarryOne) {
    Answer("clientlogin", R"({"errorcode":0,"clientid":7})");
    EXPECT_EQ(GetTarvo().GetClientID(), 7u);
    for (const char *response : {R"({"errorcode":0})", R"({"errorcode":0,"clientid":0})",
                                 R"({"errorcode":0,"clientid":"8"})",
                                 R"({"errorcode":3,"clientid":9})"}) {
        Answer("clientlogin", response);
        EXPECT_EQ(GetTarvo().GetClientID(), 7u) << response;
    }
}

TEST_F(LoginAnswerTest, FullLoginAcceptedOrRefused) {
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    GetTarvo().SetConnectEnabled(true);
    Answer("clientlogin", R"({"errorcode":0,"clientid":7,"keeplive":30})");
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_OK);
    EXPECT_TRUE(GetTarvo().IsLoggedIn());
    EXPECT_TRUE(GetTarvo().IsConnectEnabled());
    EXPECT_TRUE(m_capture.Contains("login OK! ClientID=7"));
    // The posted text is the response object alone, without module and operation, its members in
    // alphabetical order and a newline at the end.
    EXPECT_EQ(Texts(CB_LOGIN_OK),
              std::vector<std::string>{"{\"clientid\":7,\"errorcode\":0,\"keeplive\":30}\n"});

    Answer("clientlogin", R"({"errorcode":2,"errorcause":"bad password"})");
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_REFUSED);
    EXPECT_FALSE(GetTarvo().IsLoggedIn());
    // A refusal also switches connecting off, which the accepted login before it left on.
    EXPECT_FALSE(GetTarvo().IsConnectEnabled());
    EXPECT_EQ(GetTarvo().GetLoginAnswer()["errorcause"], "bad password");
    // The refused answer carries no client id, and the line shows 0 for it.
    EXPECT_TRUE(m_capture.Contains("login FAILED ClientID=0"));
    EXPECT_EQ(Texts(CB_LOGIN_FAILED),
              std::vector<std::string>{"{\"errorcause\":\"bad password\",\"errorcode\":2}\n"});
}

// Being logged in and the login status are kept apart. A relogin refused with 5 ends the first but
// leaves the status at LOGIN_OK, and it starts no full login; 600 does. None of these answers
// reaches the application as a login notice.
TEST_F(LoginAnswerTest, ReloginAnswersPostNothing) {
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    Answer("reclientlogin", R"({"errorcode":0})");
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_OK);
    EXPECT_TRUE(GetTarvo().IsLoggedIn());

    Answer("reclientlogin", R"({"errorcode":5})");
    EXPECT_FALSE(GetTarvo().IsLoggedIn());
    EXPECT_EQ(GetTarvo().GetLoginStatus(), LOGIN_OK);
    EXPECT_FALSE(m_capture.Contains("SendLoginMessage"));

    // 600 asks for a full login at once (here without a connection to carry it).
    Answer("reclientlogin", R"({"errorcode":600})");
    EXPECT_TRUE(m_capture.Contains("Relogin failed!600"));
    EXPECT_TRUE(m_capture.Contains("SendLoginMessage failed when reconnect!"));
    EXPECT_TRUE(Texts(CB_LOGIN_OK).empty());
    EXPECT_TRUE(Texts(CB_LOGIN_FAILED).empty());
}

TEST_F(LoginAnswerTest, LoginTimeOutIsReportedOnlyWhileTheLoginIsPending) {
    GetTarvo().SetLoginStatus(LOGIN_OK);
    // The status is LOGIN_OK here, so this call must post nothing; the single text expected at the
    // end belongs to the second call.
    GetTarvo().ReportLoginTimeout();
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    GetTarvo().ReportLoginTimeout();
    EXPECT_EQ(Texts(CB_LOGIN_FAILED),
              std::vector<std::string>{"{\"errorcause\":\"login timeout!\",\"errorcode\":1}\n"});
}
