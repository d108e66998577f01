// The web queries' own logic: merging the halves of the combined queries, decoding the alarm
// history's records, and a query that finds no address.
#include <new>

#include <gtest/gtest.h>

#include "common/CommandTestKit.h"
#include "common/DebugCapture.h"
#include "handlers/QueryAlarmHistory.h"
#include "handlers/WebQueryMerges.h"
#include "handlers/WebQueryThread.h"

TEST(WebQueryMerge, ExistenceKeepsBlackBoxEntriesWithTheVideoStateOver) {
    const Json::Value blackbox =
        JsonOf(R"({"data":[{"terid":"A","state":1},{"terid":"D","state":1}]})");
    const Json::Value video = JsonOf(R"({"data":[{"terid":"A","state":2},{"terid":"B","state":0},
        {"terid":"C","state":3},{"state":4},{"terid":"D","state":"x"}]})");
    const Json::Value merged = MergeRecordExistence(blackbox, video);
    EXPECT_EQ(merged["data"], JsonOf(R"([{"terid":"A","state":2},{"terid":"D","state":1},
        {"terid":"C","state":3},{"state":4}])"));
    EXPECT_EQ(merged["video"], video["data"]);
    EXPECT_EQ(merged["blackbox"], blackbox["data"]);
    // Without the video half: the black-box list alone, "video" null.
    const Json::Value alone = MergeRecordExistence(blackbox, Json::Value());
    EXPECT_EQ(alone["data"], blackbox["data"]);
    EXPECT_TRUE(alone["video"].isNull());
}

TEST(WebQueryMerge, CalendarMarksEachDateByTheHalvesThatListIt) {
    const Json::Value merged = MergeRecordMonths(
        JsonOf(R"({"data":["2024-05-03","2024-05-04"]})"),
        JsonOf(R"({"data":[{"date":"2024-05-04","filetype":2},{"date":"2024-05-09","filetype":2},
                           {"date":"2024-05-10","filetype":"2"}]})"));
    EXPECT_EQ(merged["data"], JsonOf(R"([
        {"hasblackbox":true,"hasrecord":false,"hasalmrec":false,"date":"2024-05-03"},
        {"hasblackbox":true,"hasrecord":true,"hasalmrec":true,"date":"2024-05-04"},
        {"hasblackbox":false,"hasrecord":true,"hasalmrec":true,"date":"2024-05-09"},
        {"hasblackbox":false,"hasrecord":true,"hasalmrec":false,"date":"2024-05-10"}])"));
    // Answers of no shape at all merge to nothing, without failing.
    EXPECT_EQ(MergeRecordMonths(JsonOf("[1]"), JsonOf("\"x\""))["data"],
              Json::Value(Json::arrayValue));
}

TEST(WebQueryMerge, ErrorAndFailedBitsFromTheRequestOrTheAnswer) {
    const struct {
        int32_t codeA;
        const char *answerA;
        int32_t codeB;
        const char *answerB;
        int32_t errorcode, failed;
    } cases[] = {
        {0, R"({"errorcode":0})", 0, R"({"errorcode":0})", 0, 0},
        {208, "null", 0, R"({"errorcode":0})", 208, 1},
        {0, R"({"errorcode":0})", 0, R"({"errorcode":5})", 5, 2},
        {0, R"({"errorcode":4})", 207, "null", 4, 3},
        {0, R"({"errorcode":"7"})", 0, "[1]", 0, 0},
    };
    for (const auto &c : cases) {
        Json::Value result(Json::objectValue);
        SetMergeErrors(result, c.codeA, JsonOf(c.answerA), c.codeB, JsonOf(c.answerB));
        EXPECT_EQ(result["errorcode"], c.errorcode) << c.answerA << " " << c.answerB;
        EXPECT_EQ(result["failed"], c.failed) << c.answerA << " " << c.answerB;
    }
}

TEST(WebQueryAlarmRecords, TextsBecomeJsonAndABrokenOneFails) {
    const struct {
        const char *answer;
        const char *decoded;  // null: the decoding fails
    } cases[] = {
        {R"({"d":[{"s":"{\\\"a\\\":1}"},{"s":""},{}]})",
         R"({"d":[{"s":{"a":1}},{"s":{}},{"s":{}}]})"},
        {R"({"d":[{"s":5},"x"]})", R"({"d":[{"s":5},"x"]})"},
        {R"({"errorcode":3})", R"({"errorcode":3,"d":null})"},
        {R"({"d":{"s":"{"}})", R"({"d":{"s":"{"}})"},
        {R"({"d":[{"s":"{\\\"a\\\":1}"},{"s":"{broken"}]})", nullptr},
    };
    for (const auto &c : cases) {
        Json::Value answer = JsonOf(c.answer);
        std::string errors;
        EXPECT_EQ(DecodeAlarmRecords(answer, errors), c.decoded != nullptr) << c.answer;
        if (c.decoded) EXPECT_EQ(answer, JsonOf(c.decoded)) << c.answer;
        else EXPECT_FALSE(errors.empty());
    }
}

TEST(WebQueryAddress, WithoutAddressOrTableTheQueryFailsAndSaysWhy) {
    HandlerSession session;
    DebugCapture capture;
    char buffer[512];
    EXPECT_EQ(Command("query_recmonth", R"({"terid":"T","block":1})", nullptr, buffer,
                      sizeof buffer),
              RC_REQUEST_FAILED);
    EXPECT_EQ(JsonOf(buffer)["errorcode"], RC_REQUEST_FAILED);
    EXPECT_TRUE(capture.Contains("Can't get search address information!"));
    EXPECT_TRUE(capture.Contains("Search record month failed!208"));
}

namespace {

// A query that fails inside the library, as when memory runs out.
class CThrowingQuery : public CWebQueryThread {
public:
    explicit CThrowingQuery(uint32_t sn) : CWebQueryThread(sn) {}
    void Query() override { throw std::bad_alloc(); }
};

}  // namespace

TEST(WebQueryFailure, AQueryEndedByAnExceptionStillGivesItsCallerOneOutcome) {
    HandlerSession session;
    DebugCapture capture;
    char buffer[512] = "";
    const Json::Value command =
        JsonOf(R"({"key":"query_recmonth","param":{"block":1,"timeout":30}})");
    EXPECT_EQ(RunWebQueryCommand(&MakeWebQuery<CThrowingQuery>, LIBRARY_UNCHECKED, WEB_QUERY_WAIT,
                                 command, {nullptr, buffer, sizeof buffer, nullptr}),
              RC_FAILED);
    EXPECT_EQ(JsonOf(buffer)["errorcause"], "query failed inside the library");
    EXPECT_TRUE(capture.Contains("web query thread ended by an exception: std::bad_alloc"));
}
