// The web queries' own logic: merging the halves of the combined queries, decoding the alarm
// history's records, and a query that finds no address.
#include <new>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "commands/WebQueryCommand.h"
#include "common/CommandTestKit.h"
#include "common/DebugCapture.h"
#include "handlers/QueryAlarmHistory.h"
#include "handlers/WebQueryMerges.h"
#include "handlers/WebQueryThread.h"

// A is in both halves, so the video state 2 replaces 1. B is unknown to the black box and has
// state 0, so it is not added, while C with state 3 is. D keeps its 1, because the state "x" is no
// number.
TEST(WebQueryMerge, ExistenceKeepsBlackBoxEntriesWithTheVideoStateOver) {
    const Json::Value blackbox =
        JsonOf(R"({"data":[{"terid":"A","state":1},{"terid":"D","state":1}]})");
    const Json::Value video = JsonOf(R"({"data":[{"terid":"A","state":2},{"terid":"B","state":0},
        {"terid":"C","state":3},{"state":4},{"terid":"D","state":"x"}]})");
    const Json::Value merged = MergeRecordExistence(blackbox, video);
    EXPECT_EQ(merged["data"], JsonOf(R"([{"terid":"A","state":2},{"terid":"D","state":1},
        {"terid":"C","state":3},{"state":4}])"));
    // Besides the merged list, the result carries both halves as they came.
    EXPECT_EQ(merged["video"], video["data"]);
    EXPECT_EQ(merged["blackbox"], blackbox["data"]);
    // Without the video half: the black-box list alone, "video" null.
    const Json::Value alone = MergeRecordExistence(blackbox, Json::Value());
    EXPECT_EQ(alone["data"], blackbox["data"]);
    EXPECT_TRUE(alone["video"].isNull());
}

// Black-box dates come first, in their own order, and video dates not among them follow. filetype
// 2 marks an alarm recording, but only as a number: the text "2" on 2024-05-10 leaves hasalmrec
// false.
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

TEST(WebQueryMerge, CalendarMatchesTheFirstEqualDateOfEitherHalf) {
    // Repeated dates, missing ones, and dates of other types: a date matches the first entry
    // whose date is the same JSON value (0.0 and -0.0 alike, 5 and 5.0 not), entries added by
    // the video half included.
    const Json::Value merged = MergeRecordMonths(
        JsonOf(R"({"data":["d1","d2","d1",null,0.0,{"x":1},5]})"),
        JsonOf(R"({"data":[{"date":"d1","filetype":2},{"date":"d3","filetype":1},
                           {"date":"d3","filetype":2},{"filetype":2},{"date":-0.0},
                           {"date":{"x":1},"filetype":2},{"date":5.0},"x",
                           {"date":"d1","filetype":1}]})"));
    // The last video record that matches an entry decides hasalmrec. d1 gets filetype 2 and later
    // 1, so it ends false; d3 gets 1 and then 2, so it ends true. The null date is matched by the
    // record without a date and then by "x", which counts as a record with neither date nor
    // filetype and turns the mark off again. The second d1 stays untouched, as matches go to the
    // first.
    EXPECT_EQ(merged["data"], JsonOf(R"([
        {"hasblackbox":true,"hasrecord":true,"hasalmrec":false,"date":"d1"},
        {"hasblackbox":true,"hasrecord":false,"hasalmrec":false,"date":"d2"},
        {"hasblackbox":true,"hasrecord":false,"hasalmrec":false,"date":"d1"},
        {"hasblackbox":true,"hasrecord":true,"hasalmrec":false,"date":null},
        {"hasblackbox":true,"hasrecord":true,"hasalmrec":false,"date":0.0},
        {"hasblackbox":true,"hasrecord":true,"hasalmrec":true,"date":{"x":1}},
        {"hasblackbox":true,"hasrecord":false,"hasalmrec":false,"date":5},
        {"hasblackbox":false,"hasrecord":true,"hasalmrec":true,"date":"d3"},
        {"hasblackbox":false,"hasrecord":true,"hasalmrec":false,"date":5.0}])"));
}

// In the first case A becomes 2 at its first place and the second A keeps 9. The video records
// without a text id both go to the entry with the empty id, which ends at 6. B is added with 3 and
// then set to 4. C, D and F bring no positive number and are not added, and E comes in only with
// its second record, as true is no number. The 7 in the black-box list is kept as it is.
TEST(WebQueryMerge, ExistenceMatchesTheFirstTerminalWithTheSameTextId) {
    const struct {
        const char *blackbox;
        const char *video;
        const char *data;  // null: the result has no "data"
    } cases[] = {
        // Repeated ids, an empty id and ids that are no text (which count as empty), states
        // of every type, and terminals added by the video half matched again.
        {R"({"data":[{"terid":"A","state":1},{"terid":"A","state":9},{"terid":""},{"state":1},
                     7,{"terid":5}]})",
         R"({"data":[{"terid":"A","state":2},{"terid":"B","state":3},{"terid":"B","state":4},
                     {"state":5},{"terid":5,"state":6},{"terid":"C","state":0},
                     {"terid":"D","state":"1"},{"terid":"E","state":true},
                     {"terid":"E","state":3},{"terid":"F","state":-1},"x"]})",
         R"([{"terid":"A","state":2},{"terid":"A","state":9},{"terid":"","state":6},
             {"state":1},7,{"terid":5},{"terid":"B","state":4},{"terid":"E","state":3}])"},
        // An added terminal without an id is no match for the next one without.
        {"null", R"({"data":[{"state":4},{"state":5},{"terid":"A","state":0}]})",
         R"([{"state":4},{"state":5}])"},
        {R"({"data":[]})", R"({"data":[{"terid":"A","state":0}]})", nullptr},
    };
    for (const auto &c : cases) {
        const Json::Value merged = MergeRecordExistence(JsonOf(c.blackbox), JsonOf(c.video));
        // Reading a member that is absent from a const value also gives null, so only isMember can
        // tell that "data" was left out.
        if (c.data)
            EXPECT_EQ(merged["data"], JsonOf(c.data)) << c.video;
        else
            EXPECT_FALSE(merged.isMember("data")) << c.video;
    }
}

namespace {

// At this size, looking for each video record by walking the list would take billions of
// comparisons.
const uint32_t kLargeHalf = 100000;

// {"data": [record(0), ..., record(count - 1)]}
template <class Record>
Json::Value AnswerOf(uint32_t count, Record record) {
    Json::Value answer(Json::objectValue);
    // data refers to the array inside answer, so the loop fills it in place.
    Json::Value &data = answer["data"] = Json::Value(Json::arrayValue);
    for (uint32_t i = 0; i < count; ++i) data.append(record(i));
    return answer;
}

// Black-box half: dates or terminals 0, 1, 2, ...; video half: 0, 2, 4, ..., so that its first
// half matches and its second half is added.
Json::Value BlackBoxDates() {
    return AnswerOf(kLargeHalf, [](uint32_t i) { return Json::Value("d" + std::to_string(i)); });
}
// Record i has date 2i, and odd records are alarm recordings: record 3 is "d6" with filetype 2.
// From record 50000 on, the dates lie beyond the black-box half.
Json::Value VideoDates() {
    return AnswerOf(kLargeHalf, [](uint32_t i) {
        Json::Value record(Json::objectValue);
        record["date"] = "d" + std::to_string(2 * i);
        record["filetype"] = i % 2 ? 2 : 1;
        return record;
    });
}
Json::Value Terminal(const std::string &terid, uint32_t state) {
    Json::Value terminal(Json::objectValue);
    terminal["terid"] = terid;
    terminal["state"] = state;
    return terminal;
}
Json::Value BlackBoxTerminals() {
    return AnswerOf(kLargeHalf, [](uint32_t i) { return Terminal("T" + std::to_string(i), 1); });
}
// The states run 0, 1, 2 and repeat, so a third of the records has state 0, among the matching
// ones as well as among the new ones.
Json::Value VideoTerminals() {
    return AnswerOf(kLargeHalf,
                    [](uint32_t i) { return Terminal("T" + std::to_string(2 * i), i % 3); });
}

}  // namespace

TEST(WebQueryMerge, LargeHalvesMergeWhole) {
    const Json::Value months = MergeRecordMonths(BlackBoxDates(), VideoDates());
    const Json::Value &dates = months["data"];
    // 100000 black-box dates plus the 50000 video dates that had no match.
    ASSERT_EQ(dates.size(), kLargeHalf + kLargeHalf / 2);
    for (Json::ArrayIndex j = 0; j < dates.size(); ++j) {
        const bool bAdded = j >= kLargeHalf;
        // The video record of the date: the one of 2i.
        const uint32_t i = bAdded ? j - kLargeHalf / 2 : j / 2;
        const bool bRecord = bAdded || j % 2 == 0;
        const Json::Value &entry = dates[j];
        ASSERT_EQ(entry["date"], "d" + std::to_string(bAdded ? 2 * i : j)) << j;
        ASSERT_EQ(entry["hasblackbox"], !bAdded) << j;
        ASSERT_EQ(entry["hasrecord"], bRecord) << j;
        ASSERT_EQ(entry["hasalmrec"], bRecord && i % 2 == 1) << j;
    }

    const Json::Value existence = MergeRecordExistence(BlackBoxTerminals(), VideoTerminals());
    const Json::Value &terminals = existence["data"];
    // Of the video half's second half, the thirds with state 0 are not added.
    uint32_t added = 0;
    // Of the 50000 records, 16667 have a number divisible by 3, so 33333 are added and the list
    // holds 133333.
    for (uint32_t i = kLargeHalf / 2; i < kLargeHalf; ++i) added += i % 3 != 0;
    ASSERT_EQ(terminals.size(), kLargeHalf + added);
    for (Json::ArrayIndex j = 0; j < kLargeHalf; ++j) {
        // A video state of 0 does not replace the black-box state. Terminal 8 belongs to record 4
        // and gets state 1, terminal 4 to record 2 and gets 2, while terminal 6 belongs to record
        // 3, whose state is 0, and keeps its 1.
        const uint32_t videoState = j % 2 == 0 ? (j / 2) % 3 : 0;
        ASSERT_EQ(terminals[j]["terid"], "T" + std::to_string(j)) << j;
        ASSERT_EQ(terminals[j]["state"].asUInt(), videoState ? videoState : 1) << j;
    }
    for (Json::ArrayIndex j = kLargeHalf; j < terminals.size(); ++j)
        ASSERT_NE(terminals[j]["state"], 0u) << j;
}

// The merges take a pointer to the flag and read it while they work. With the flag false the
// result is whole, which shows that passing it alone changes nothing.
TEST(WebQueryMerge, AStoppedMergeEndsAtItsNextLook) {
    const Json::Value dates = BlackBoxDates(), records = VideoDates();
    std::atomic<bool> stop(false);
    EXPECT_EQ(MergeRecordMonths(dates, records, &stop)["data"].size(),
              kLargeHalf + kLargeHalf / 2);
    // The merges do not clear the flag, so this one setting stops both calls below.
    stop = true;
    // empty() holds for null as well as for an empty array, so either form of a stopped result
    // passes.
    EXPECT_TRUE(MergeRecordMonths(dates, records, &stop)["data"].empty());
    EXPECT_FALSE(
        MergeRecordExistence(BlackBoxTerminals(), VideoTerminals(), &stop).isMember("data"));
}

// Bit 1 of failed stands for the first half and bit 2 for the second, so 3 means both. A half
// fails through a request code other than 0 or a numeric errorcode in its answer. When both fail,
// the first half's code is reported: 4 from its answer comes before 207. The text "7" and an
// answer that is no object count as no error.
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

// Once the answer is parsed, the text in "s" still has a backslash before each quote, and these
// have to go before it can be parsed itself. An empty or missing "s" becomes an empty object, and
// an "s" that is no text stays. A "d" that is no list is left alone, and a missing one appears as
// null. In the last case a single broken text fails the whole answer, although the record before
// it is fine.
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
        // Decoded in place, so each case needs its own copy.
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
    // With "block" set to 1 the outcome is there when the call returns, so the buffer and the log
    // can be read straight away.
    EXPECT_EQ(Command("query_recmonth", R"({"terid":"T","block":1})", nullptr, buffer,
                      sizeof buffer),
              RC_REQUEST_FAILED);
    // The code reaches the caller twice, as the return value and inside the JSON answer.
    EXPECT_EQ(JsonOf(buffer)["errorcode"], RC_REQUEST_FAILED);
    EXPECT_TRUE(capture.Contains("Can't get search address information!"));
    EXPECT_TRUE(capture.Contains("Search record month failed!208"));
}

namespace {

// A query that fails inside the library, as when memory runs out.
class CThrowingQuery : public CWebQueryThread {
public:
    explicit CThrowingQuery(uint32_t sn) : CWebQueryThread(sn) {}
    // Runs on the query's own thread. An exception that left a thread would end the whole process,
    // so the code that runs the query has to catch it.
    void Query() override { throw std::bad_alloc(); }
};

}  // namespace

// The caller is blocked waiting for an answer the query will not write. The failure has to be
// turned into one, in the return code and in the buffer, and the exception's own text goes to the
// log.
TEST(WebQueryFailure, AQueryEndedByAnExceptionStillGivesItsCallerOneOutcome) {
    HandlerSession session;
    DebugCapture capture;
    // Starts as an empty text, so a missing answer would not be read from uninitialised memory.
    char buffer[512] = "";
    const Json::Value command =
        JsonOf(R"({"key":"query_recmonth","param":{"block":1,"timeout":30}})");
    SCommandContext context{GetTarvo(), GetHandlerRegistry()};
    // The query object comes from the factory passed here, so the throwing class runs although the
    // command names query_recmonth.
    EXPECT_EQ(RunWebQueryCommand(context, &MakeWebQuery<CThrowingQuery>, LIBRARY_UNCHECKED,
                                 WEB_QUERY_WAIT, command,
                                 {nullptr, buffer, sizeof buffer, nullptr}),
              RC_FAILED);
    EXPECT_EQ(JsonOf(buffer)["errorcause"], "query failed inside the library");
    EXPECT_TRUE(capture.Contains("web query thread ended by an exception: std::bad_alloc"));
}
