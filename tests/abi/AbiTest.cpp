// The shared library as an application sees it: loaded at run time, exported names only.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/TarvoInterfaces.h"
#include "tarvo/TarvoLib.h"

namespace {

// Opens the built library with dlopen and reaches it through pointers that dlsym finds by exported
// name. The fixture resolves the two entry points before each test, and tests that need other
// exports look them up on the same handle. The library stays loaded between tests, so its state
// carries over within one process, and a test must undo what it sets, such as a debug sink or
// init.
typedef int32_t(TARVO_CALL *JsonCommandFn)(const char *, uint32_t *, char *, uint32_t, int32_t *);
typedef void(TARVO_CALL *SetDebugSinkFn)(TARVO_DEBUG_SINK, void *);
typedef IDAConn *(TARVO_CALL *GetIDAConnFn)();
typedef IAlarm *(TARVO_CALL *GetIAlarmFn)();
typedef IHandler *(TARVO_CALL *GetIHandlerFn)();

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call.
        // RTLD_LOCAL keeps the library's names out of the global scope.
        m_handle = dlopen(TARVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_command = reinterpret_cast<JsonCommandFn>(dlsym(m_handle, "TARVO_JsonCommand"));
        m_setSink = reinterpret_cast<SetDebugSinkFn>(dlsym(m_handle, "TARVO_SetDebugSink"));
        ASSERT_NE(m_command, nullptr);
        ASSERT_NE(m_setSink, nullptr);
    }
    // Never closed: at exit the leak checker walks the thread storage of every library the
    // thread used, and an unloaded one's is gone.

    static void Collect(void *context, const char *line) {
        static_cast<std::vector<std::string> *>(context)->push_back(line);
    }

    void *m_handle = nullptr;
    JsonCommandFn m_command = nullptr;
    SetDebugSinkFn m_setSink = nullptr;
};

}  // namespace

TEST_F(Library, EntryAnswersWithResultCodes) {
    EXPECT_EQ(m_command("{", nullptr, nullptr, 0, nullptr), RC_PARSE_ERROR);
    EXPECT_EQ(m_command("{\"key\":\"nosuch\"}", nullptr, nullptr, 0, nullptr), RC_BAD_COMMAND);
    // A null command counts as a bad command, not as a parse error like the unfinished text above.
    EXPECT_EQ(m_command(nullptr, nullptr, nullptr, 0, nullptr), RC_BAD_COMMAND);
}

TEST_F(Library, DebugSinkReceivesLinesUntilRemoved) {
    std::vector<std::string> lines;
    m_setSink(&Collect, &lines);
    m_command("{\"key\":\"nosuch\",\"param\":{\"password\":\"pw\"}}", nullptr, nullptr, 0, nullptr);
    // The sink holds the address of a local vector, so it is removed before the vector goes away.
    // The next command then checks that nothing more arrives, which leaves exactly one line.
    m_setSink(nullptr, nullptr);
    m_command("{\"key\":\"after\"}", nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\nTarvo - JsonCommand:{\"key\":\"nosuch\",\"param\":{\"password\":\"***\"}}\n");
}

TEST_F(Library, VersionOfTheLoadedLibraryMatchesTheHeader) {
    typedef const char *(TARVO_CALL * GetVersionFn)(void);
    GetVersionFn getVersion = reinterpret_cast<GetVersionFn>(dlsym(m_handle, "TARVO_GetVersion"));
    ASSERT_NE(getVersion, nullptr);
    EXPECT_STREQ(getVersion(), TARVO_VERSION_STRING);
    EXPECT_EQ(std::string(TARVO_VERSION_STRING), std::to_string(TARVO_VERSION_MAJOR) + "." +
                                                     std::to_string(TARVO_VERSION_MINOR) + "." +
                                                     std::to_string(TARVO_VERSION_PATCH));
}

TEST_F(Library, InternalNamesAreNotExported) {
    // _Z8GetNewSNv is the mangled C++ form of GetNewSN(); the plain spelling alone would miss an
    // export with C++ linkage.
    for (const char *name : {"DebugLog", "WriteLog", "GetNewSN", "_Z8GetNewSNv", "g_CommandTable"})
        EXPECT_EQ(dlsym(m_handle, name), nullptr) << name;
}

TEST_F(Library, InterfaceObjectsAreTheSameBeforeInitAndAfterUninit) {
    const auto getConn = reinterpret_cast<GetIDAConnFn>(dlsym(m_handle, "GetIDAConn"));
    const auto getAlarm = reinterpret_cast<GetIAlarmFn>(dlsym(m_handle, "GetIAlarm"));
    const auto getHandler = reinterpret_cast<GetIHandlerFn>(dlsym(m_handle, "GetIHandler"));
    ASSERT_TRUE(getConn && getAlarm && getHandler);
    IDAConn *conn = getConn();
    IAlarm *alarm = getAlarm();
    IHandler *handler = getHandler();
    ASSERT_TRUE(conn && alarm && handler);
    EXPECT_NE(static_cast<void *>(conn), static_cast<void *>(alarm));

    EXPECT_EQ(conn->logoutserver(), RC_NOT_INIT);
    SAlarmRecordList records = {nullptr, 0};
    EXPECT_EQ(alarm->getresult(1, records), RC_BAD_HANDLE);
    // The getresult call above failed, so freeresult has to cope with a list that holds no
    // records.
    alarm->freeresult(records);
    EXPECT_EQ(alarm->queryalm(nullptr, nullptr), RC_BAD_COMMAND);
    ASSERT_EQ(conn->init(), RC_OK);
    EXPECT_EQ(getConn(), conn);
    EXPECT_EQ(handler->closehandle(1), RC_BAD_HANDLE);
    // The same call gave RC_NOT_INIT before init; now it succeeds although no login was made.
    EXPECT_EQ(conn->logoutserver(), RC_OK);
    ASSERT_EQ(conn->uninit(), RC_OK);
    // The pointers are compared with those fetched before init, so an application may keep them
    // across init and uninit.
    EXPECT_EQ(getConn(), conn);
    EXPECT_EQ(getAlarm(), alarm);
    EXPECT_EQ(getHandler(), handler);
}
