/*
 * Checks two ways of logging: DebugLog, which hands a framed line to a listening sink, and
 * WriteLog, which appends stamped text to a file chosen by level. A DebugCapture is the listener
 * and hears only what is logged while it exists. The log files are shared by the tests of one
 * process, so the checks search for their own text rather than compare whole files.
 */
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "common/TestFiles.h"
#include "platform/Platform.h"
#include "support/Log.h"

namespace {

std::string ReadFile(const std::string &path) { return ReadTextFile(path); }

std::string LogFile(const char *name) { return PathIn(GetLogFolder(), name); }

// Log tests remove and inspect their folder, so each test process gets a state home of its
// own (set before the folder is first computed).
class WriteLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static makes the folder once per process; a new one for every test would no longer
        // match a log folder that was already computed.
        static const std::string folder = UseFreshStateFolder("logtest-");
        m_strStateFolder = folder;
    }

    std::string m_strStateFolder;
};

// Counts how often it is streamed: a line that nobody hears must not be composed.
struct Counted {
    // A pointer, so that copies made on the way to the stream still count in the same place.
    int *count;
};
std::ostream &operator<<(std::ostream &os, const Counted &c) {
    ++*c.count;
    return os << "counted";
}

}  // namespace

TEST(DebugLog, LineFormatAndValues) {
    DebugCapture capture;
    // The values are joined without separators, which is why the blank between 104 and "text" is
    // passed as a value of its own.
    DebugLog("socket recv ret = 0, error=", 104, " ", std::string("text"));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], "\nTarvo - socket recv ret = 0, error=104 text\n");
}

TEST(DebugLog, CutAt1024Characters) {
    DebugCapture capture;
    // The frame takes 10 characters, so 1014 x's make a line of exactly 1024 and 1015 y's make one
    // of 1025. The cut takes the end of the framed line, which is the newline and not the text.
    const size_t frame = std::string("\nTarvo - \n").size();
    DebugLog(std::string(1024 - frame, 'x'));   // exactly 1024: whole
    DebugLog(std::string(1025 - frame, 'y'));   // 1025: loses its final newline
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 1024u);
    EXPECT_EQ(lines[0].back(), '\n');
    EXPECT_EQ(lines[1].size(), 1024u);
    EXPECT_EQ(lines[1].back(), 'y');
}

TEST(DebugLog, NotComposedWithoutListener) {
    int count = 0;
    DebugLog("value ", Counted{&count});
    EXPECT_EQ(count, 0);
    {
        DebugCapture capture;
        DebugLog("value ", Counted{&count});
        EXPECT_EQ(count, 1);
    }
    DebugLog("value ", Counted{&count});  // sink removed again
    EXPECT_EQ(count, 1);
}

// WriteLog adds no newline of its own: the stamp of the third call follows "no newline" directly.
// In "]  runs on" one blank ends the stamp and the other belongs to the text.
TEST_F(WriteLogTest, PrefixWithoutLeadingZerosAndTextByteForByte) {
    WriteLog(LOG_ERROR, "Socket call close!\n");
    WriteLog(LOG_ERROR, "no newline");
    WriteLog(LOG_ERROR, " runs on\n");
    std::string content = ReadFile(LogFile("TarvoLog_ERROR.txt"));
    std::regex line(R"(\[\d{4}-[1-9]\d?-[1-9]\d? (0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?)\] )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(content, m, line)) << content;
    EXPECT_EQ(m.position(0), 0);
    EXPECT_NE(content.find("] Socket call close!\n["), std::string::npos);
    EXPECT_NE(content.find("] no newline[") , std::string::npos);
    EXPECT_NE(content.find("]  runs on\n"), std::string::npos);
}

// Levels outside 1 to 4 share one file, on both sides of the range.
TEST_F(WriteLogTest, LevelsChooseTheFile) {
    struct Case {
        int level;
        const char *file;
    } cases[] = {{1, "TarvoLog_ERROR.txt"},  {2, "TarvoLog_WARN.txt"},
                 {3, "TarvoLog_INFO.txt"},   {4, "TarvoLog_DEBUG.txt"},
                 {0, "TarvoLog_UNKNOW.txt"}, {5, "TarvoLog_UNKNOW.txt"},
                 {-1, "TarvoLog_UNKNOW.txt"}};
    for (const Case &c : cases) {
        std::string marker = "level " + std::to_string(c.level) + "\n";
        WriteLog(c.level, marker.c_str());
        EXPECT_NE(ReadFile(LogFile(c.file)).find(marker), std::string::npos) << c.level;
    }
}

TEST_F(WriteLogTest, FolderIsNamedAfterTheExecutable) {
    EXPECT_EQ(GetLogFolder(), PathIn(m_strStateFolder, "tarvo_unit_tests"));
    EXPECT_TRUE(plat::PathExists(GetLogFolder()));
}

// The path is put together here without GetLogFolder, because the folder exists after a call to
// that function and the last check would then mean nothing.
TEST_F(WriteLogTest, NullTextDoesNothing) {
    // In a process of its own with a fresh state home: nothing has made the folder yet.
    std::string folder = PathIn(m_strStateFolder, "tarvo_unit_tests");
    if (plat::PathExists(folder)) GTEST_SKIP() << "an earlier test of this process made it";
    WriteLog(LOG_ERROR, nullptr);
    EXPECT_FALSE(plat::PathExists(folder));
}

TEST_F(WriteLogTest, TwoThreadsWriteWholeLines) {
    // Far longer than the 1024 characters at which DebugLog cuts, so this also shows that WriteLog
    // keeps long text whole.
    std::string a(3000, 'a'), b(3000, 'b');
    a += "\n";
    b += "\n";
    std::thread first([&] {
        for (int i = 0; i < 50; ++i) WriteLog(LOG_WARN, a.c_str());
    });
    std::thread second([&] {
        for (int i = 0; i < 50; ++i) WriteLog(LOG_WARN, b.c_str());
    });
    first.join();
    second.join();
    std::istringstream lines(ReadFile(LogFile("TarvoLog_WARN.txt")));
    std::string line;
    int whole = 0;
    while (std::getline(lines, line)) {
        size_t body = line.find("] ");
        ASSERT_NE(body, std::string::npos);
        // Skips the two characters "] " and puts back the newline that getline dropped, so the
        // text can be compared with what was written.
        std::string text = line.substr(body + 2) + "\n";
        if (text == a || text == b) ++whole;
    }
    // Two threads with 50 lines each give 100. A run repeated in the same process appends to the
    // same file, hence at least and not exactly.
    EXPECT_GE(whole, 100);
}

TEST_F(WriteLogTest, RemovedFolderReportsOpenFailure) {
    WriteLog(LOG_INFO, "first\n");
    std::string folder = GetLogFolder();
    RemoveFolder(folder);
    DebugCapture capture;
    WriteLog(LOG_INFO, "lost\n");
    auto lines = capture.Matching("Open file failed!");
    // Done before the ASSERT, which would leave the test on failure and skip it.
    plat::MakeDirectory(folder);  // for the tests that run after this one in the same process
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Open file failed!" + PathIn(folder, "TarvoLog_INFO.txt") + " err="),
              std::string::npos);
}
