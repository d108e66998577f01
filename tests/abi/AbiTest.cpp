// The shared library as an application sees it: loaded at run time, exported names only.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abi/LoadedLibrary.h"
#include "tarvo/TarvoLib.h"

namespace {

typedef int32_t(TARVO_CALL *JsonCommandFn)(const char *, uint32_t *, char *, uint32_t, int32_t *);
typedef void(TARVO_CALL *SetDebugSinkFn)(TARVO_DEBUG_SINK, void *);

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

TEST_F(Library, InternalNamesAreNotExported) {
    for (const char *name : {"DebugLog", "WriteLog", "GetNewSN", "_Z8GetNewSNv", "g_CommandTable"})
        EXPECT_EQ(m_library->Find(name), nullptr) << name;
}
