// The shared library as an application sees it: loaded at run time, exported names only.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abi/LoadedLibrary.h"
#include "tarvo/TarvoInterfaces.h"
#include "tarvo/TarvoLib.h"

namespace {

typedef int32_t(TARVO_CALL *JsonCommandFn)(const char *, uint32_t *, char *, uint32_t, int32_t *);
typedef void(TARVO_CALL *SetDebugSinkFn)(TARVO_DEBUG_SINK, void *);
typedef IDAConn *(TARVO_CALL *GetIDAConnFn)();
typedef IAlarm *(TARVO_CALL *GetIAlarmFn)();
typedef IHandler *(TARVO_CALL *GetIHandlerFn)();

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        m_library.reset(new LoadedLibrary(TARVO_LIBRARY_PATH));
        ASSERT_TRUE(m_library->Loaded()) << LoadedLibrary::LastError();
        m_command = m_library->Function<JsonCommandFn>("TARVO_JsonCommand");
        m_setSink = m_library->Function<SetDebugSinkFn>("TARVO_SetDebugSink");
        ASSERT_NE(m_command, nullptr);
        ASSERT_NE(m_setSink, nullptr);
    }

    static void TARVO_CALL Collect(void *context, const char *line) {
        static_cast<std::vector<std::string> *>(context)->push_back(line);
    }

    std::unique_ptr<LoadedLibrary> m_library;
    JsonCommandFn m_command = nullptr;
    SetDebugSinkFn m_setSink = nullptr;
};

}  // namespace

TEST_F(Library, EntryAnswersWithResultCodes) {
    EXPECT_EQ(m_command("{", nullptr, nullptr, 0, nullptr), RC_PARSE_ERROR);
    EXPECT_EQ(m_command("{\"key\":\"nosuch\"}", nullptr, nullptr, 0, nullptr), RC_BAD_COMMAND);
    EXPECT_EQ(m_command(nullptr, nullptr, nullptr, 0, nullptr), RC_BAD_COMMAND);
}

TEST_F(Library, DebugSinkReceivesLinesUntilRemoved) {
    std::vector<std::string> lines;
    m_setSink(&Collect, &lines);
    m_command("{\"key\":\"nosuch\",\"param\":{\"password\":\"pw\"}}", nullptr, nullptr, 0, nullptr);
    m_setSink(nullptr, nullptr);
    m_command("{\"key\":\"after\"}", nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\nTarvo - JsonCommand:{\"key\":\"nosuch\",\"param\":{\"password\":\"***\"}}\n");
}

TEST_F(Library, VersionOfTheLoadedLibraryMatchesTheHeader) {
    typedef const char *(TARVO_CALL * GetVersionFn)(void);
    GetVersionFn getVersion = m_library->Function<GetVersionFn>("TARVO_GetVersion");
    ASSERT_NE(getVersion, nullptr);
    EXPECT_STREQ(getVersion(), TARVO_VERSION_STRING);
    EXPECT_EQ(std::string(TARVO_VERSION_STRING), std::to_string(TARVO_VERSION_MAJOR) + "." +
                                                     std::to_string(TARVO_VERSION_MINOR) + "." +
                                                     std::to_string(TARVO_VERSION_PATCH));
}

TEST_F(Library, InternalNamesAreNotExported) {
    for (const char *name : {"DebugLog", "WriteLog", "GetNewSN", "_Z8GetNewSNv", "g_CommandTable"})
        EXPECT_EQ(m_library->Find(name), nullptr) << name;
}

TEST_F(Library, InterfaceObjectsAreTheSameBeforeInitAndAfterUninit) {
    const auto getConn = m_library->Function<GetIDAConnFn>("GetIDAConn");
    const auto getAlarm = m_library->Function<GetIAlarmFn>("GetIAlarm");
    const auto getHandler = m_library->Function<GetIHandlerFn>("GetIHandler");
    ASSERT_TRUE(getConn && getAlarm && getHandler);
    IDAConn *conn = getConn();
    IAlarm *alarm = getAlarm();
    IHandler *handler = getHandler();
    ASSERT_TRUE(conn && alarm && handler);
    EXPECT_NE(static_cast<void *>(conn), static_cast<void *>(alarm));

    EXPECT_EQ(conn->logoutserver(), RC_NOT_INIT);
    SAlarmRecordList records = {nullptr, 0};
    EXPECT_EQ(alarm->getresult(1, records), RC_BAD_HANDLE);
    alarm->freeresult(records);
    EXPECT_EQ(alarm->queryalm(nullptr, nullptr), RC_BAD_COMMAND);
    ASSERT_EQ(conn->init(), RC_OK);
    EXPECT_EQ(getConn(), conn);
    EXPECT_EQ(handler->closehandle(1), RC_BAD_HANDLE);
    EXPECT_EQ(conn->logoutserver(), RC_OK);
    ASSERT_EQ(conn->uninit(), RC_OK);
    EXPECT_EQ(getConn(), conn);
    EXPECT_EQ(getAlarm(), alarm);
    EXPECT_EQ(getHandler(), handler);
}
