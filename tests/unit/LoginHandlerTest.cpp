// The handler of a login request: its time-out and the result it reports.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/HandlerTestKit.h"
#include "handlers/HandlerRegistry.h"
#include "handlers/LoginHandler.h"

namespace {

// The buffer is filled with '#' so that a call which writes nothing can be told from one that
// writes an empty text. No zero is guaranteed then, hence strnlen with the buffer's size.
std::string ResultText(CIfHandler &handler, int32_t &code, uint32_t size = 256) {
    std::vector<char> buffer(size, '#');
    code = handler.GetResult(buffer.data(), size, nullptr);
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

TEST(LoginHandlerTest, ResultFollowsTheSessionsLoginOutcome) {
    HandlerSession session;
    CLoginHandler *pHandler = AddHandler<CLoginHandler>(5);
    int32_t code = 0;
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    ResultText(*pHandler, code);
    EXPECT_EQ(code, RC_NO_RESULT);

    GetTarvo().SetLoginOutcome(JsonOf(R"({"errorcode":7})"), LOGIN_REFUSED);
    // The text takes 16 characters and a zero, so 4 bytes cannot hold it. The buffer stays
    // untouched and the result is not used up: the next call with more room still gets it.
    EXPECT_EQ(ResultText(*pHandler, code, 4), "####");
    EXPECT_EQ(code, RC_BUFFER_SMALL);
    EXPECT_EQ(ResultText(*pHandler, code), "{\"errorcode\":7}\n");
    EXPECT_EQ(code, RC_FAILED);
    EXPECT_TRUE(pHandler->IsAnswered());
    // Kept from then on, whatever the session does next.
    GetTarvo().SetLoginOutcome(JsonOf(R"({"errorcode":0})"), LOGIN_OK);
    EXPECT_EQ(ResultText(*pHandler, code), "{\"errorcode\":7}\n");
    EXPECT_EQ(code, RC_FAILED);

    // A handler that had fetched nothing before takes the session's present outcome, while the
    // first one keeps its refusal.
    CLoginHandler *pAccepted = AddHandler<CLoginHandler>(6);
    EXPECT_EQ(ResultText(*pAccepted, code), "{\"errorcode\":0}\n");
    EXPECT_EQ(code, RC_OK);
    // Without a buffer the call still gives the code.
    EXPECT_EQ(pAccepted->GetResult(nullptr, 0, nullptr), RC_OK);
}

TEST(LoginHandlerTest, TimeOutWhileTheLoginIsPendingIsReportedOnce) {
    HandlerSession session;
    GetTarvo().SetLoginStatus(LOGIN_REQUESTED);
    CLoginHandler *pHandler = AddHandler<CLoginHandler>(8);
    pHandler->SetUseCB(false);
    pHandler->SetTimeout(1);
    GetHandlerRegistry().RunTimeoutPass();
    // A second pass right after the first must not report again; the single notice expected below
    // covers both.
    GetHandlerRegistry().RunTimeoutPass();
    int32_t code = 0;
    ResultText(*pHandler, code);
    EXPECT_EQ(code, RC_TIMEOUT);

    // A closed one, or one whose login was answered, reports nothing.
    CLoginHandler *pClosed = AddHandler<CLoginHandler>(9);
    // The login has not been marked as answered yet, so closing alone has to keep this handler
    // silent.
    pClosed->Close();
    pClosed->OnTimeout();
    GetTarvo().SetLoginStatus(LOGIN_OK);
    AddHandler<CLoginHandler>(10)->OnTimeout();
    ASSERT_TRUE(session.Flush());
    EXPECT_EQ(session.Texts(CB_LOGIN_FAILED),
              std::vector<std::string>{"{\"errorcause\":\"login timeout!\",\"errorcode\":1}\n"});
    // The handler's own delivery is off: no result message either.
    EXPECT_EQ(session.m_recorder.Count(CB_RESULT), 0u);
}
