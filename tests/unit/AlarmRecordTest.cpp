// Alarm records and deal records filled from the platform's JSON, and the record lists.
#include <string>

#include <gtest/gtest.h>

#include "common/HandlerTestKit.h"
#include "handlers/AlarmRecords.h"

namespace {

// One row: the element, where it came from and what the record's fields must hold. alarminfo, gps
// and alarm are JSON written back as text with a line feed at the end, so an absent one reads
// "null\n", not an empty text.
struct SRecordCase {
    const char *json;  // one record object
    EAlarmRecordSource source;
    const char *devid, *alarmid;
    int32_t alarmtype, cmdtype, protocol;
    const char *alarminfo, *gps, *alarm, *time;
};

}  // namespace

// A value of the wrong type leaves its field at 0 or an empty text. So alarmtype "3" gives 0, and
// protocol 4294967296, which is 2 to the power 32, gives 0 rather than a cut-down number. The
// source picks the member behind cmdtype: a pushed record reads "cmdype", so a "cmdtype" of 4
// alone gives 0.
TEST(AlarmRecord, FieldsTakeOnlyTheTypesThatCount) {
    const SRecordCase cases[] = {
        {R"({"devid":"d1","alarmid":"a1","alarmtype":3,"cmdype":4,"cmdtype":9,"protocol":2,
             "alarminfo":{"b":1,"a":[1,"x"]},"gps":[1.5,2],"alarm":"text","time":"2024-01-05"})",
         ALARM_PUSHED, "d1", "a1", 3, 4, 2, "{\"a\":[1,\"x\"],\"b\":1}\n", "[1.5,2]\n",
         "\"text\"\n", "2024-01-05"},
        // The same element read from a query result takes its command type from "cmdtype".
        {R"({"cmdype":4,"cmdtype":9})", ALARM_QUERIED, "", "", 0, 9, 0, "null\n", "null\n",
         "null\n", ""},
        // Booleans count as 0 and 1; texts, reals and numbers out of range do not count.
        {R"({"alarmtype":true,"cmdype":false,"protocol":true})", ALARM_PUSHED, "", "", 1, 0, 1,
         "null\n", "null\n", "null\n", ""},
        {R"({"devid":5,"alarmid":null,"alarmtype":"3","cmdype":2.5,"protocol":4294967296,
             "time":[],"alarm":7,"gps":null})",
         ALARM_PUSHED, "", "", 0, 0, 0, "null\n", "null\n", "7\n", ""},
        {R"({"cmdtype":4})", ALARM_PUSHED, "", "", 0, 0, 0, "null\n", "null\n", "null\n", ""},
        {R"({"alarmtype":-7,"protocol":-2147483648})", ALARM_QUERIED, "", "", -7, 0,
         -2147483647 - 1, "null\n", "null\n", "null\n", ""},
    };
    for (const SRecordCase &c : cases) {
        SCOPED_TRACE(c.json);
        const CAlarmRecord record(JsonOf(c.json), c.source);
        EXPECT_STREQ(record.devid, c.devid);
        EXPECT_STREQ(record.alarmid, c.alarmid);
        EXPECT_EQ(record.alarmtype, c.alarmtype);
        // Nothing in the rows' JSON fills this field, pushed or queried.
        EXPECT_STREQ(record.reserved, "");
        EXPECT_EQ(record.cmdtype, c.cmdtype);
        EXPECT_STREQ(record.alarminfo, c.alarminfo);
        EXPECT_EQ(record.protocol, c.protocol);
        EXPECT_STREQ(record.gps, c.gps);
        EXPECT_STREQ(record.alarm, c.alarm);
        EXPECT_STREQ(record.time, c.time);
    }
}

TEST(AlarmRecord, OneRecordPerObjectElementInOrder) {
    const AlarmRecords records =
        AlarmRecordsOf(JsonOf(R"([{"alarmid":"a1"},3,"x",null,[],{"alarmid":"a2"}])"),
                       ALARM_QUERIED);
    // The two objects count; the number, the text, the null and the empty array between them make
    // no record and leave no gap.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0]->alarmid, "a1");
    EXPECT_STREQ(records[1]->alarmid, "a2");
    // A lone object is not taken for a list of one.
    for (const char *notArray : {"{\"alarmid\":\"a1\"}", "null", "\"a1\"", "[]"})
        EXPECT_TRUE(AlarmRecordsOf(JsonOf(notArray), ALARM_QUERIED).empty()) << notArray;
}

TEST(AlarmRecord, DealRecordKeepsTheAidlPositions) {
    const CAlarmDealRecord record(JsonOf(
        R"({"user":"alice","aidl":["a1",5,"a2"],"dealtype":2,"time":"t1","markinfo":"seen"})"));
    EXPECT_STREQ(record.user, "alice");
    // The 5 is no text but keeps its place as an empty item, so a2 stays at index 2. A list of
    // records, by contrast, drops elements of the wrong type.
    ASSERT_EQ(record.aidl.nCount, 3u);
    EXPECT_STREQ(record.aidl.ppszItems[0], "a1");
    EXPECT_STREQ(record.aidl.ppszItems[1], "");
    EXPECT_STREQ(record.aidl.ppszItems[2], "a2");
    EXPECT_EQ(record.dealtype, 2);
    EXPECT_STREQ(record.time, "t1");
    EXPECT_STREQ(record.markinfo, "seen");

    // Here aidl is a text, not an array, and gives no items.
    const CAlarmDealRecord odd(JsonOf(R"({"user":1,"aidl":"a1","dealtype":"2","markinfo":[]})"));
    EXPECT_STREQ(odd.user, "");
    EXPECT_EQ(odd.aidl.nCount, 0u);
    EXPECT_EQ(odd.dealtype, 0);
    EXPECT_STREQ(odd.time, "");
    EXPECT_STREQ(odd.markinfo, "");
}

TEST(AlarmRecord, ListGrowsByAppendingAndFreeEmptiesIt) {
    SAlarmRecordList list = {nullptr, 0};
    FreeAlarmRecords(list);  // an empty list stays empty
    EXPECT_EQ(list.ppRecords, nullptr);
    EXPECT_EQ(list.nCount, 0u);

    AlarmRecords none;
    // Having nothing to append is a success too.
    EXPECT_TRUE(AppendAlarmRecords(none, list));
    EXPECT_EQ(list.nCount, 0u);
    for (const char *batch : {R"([{"alarmid":"a1"},{"alarmid":"a2"}])", R"([{"alarmid":"a3"}])"}) {
        AlarmRecords records = AlarmRecordsOf(JsonOf(batch), ALARM_QUERIED);
        ASSERT_TRUE(AppendAlarmRecords(records, list));
        // Appending hands the records over to the list, which holds them from here on; the batch
        // is left empty.
        EXPECT_TRUE(records.empty());
    }
    ASSERT_EQ(list.nCount, 3u);
    EXPECT_STREQ(list.ppRecords[0]->alarmid, "a1");
    // The second batch went behind the first: 2 + 1 records, with a3 at index 2.
    EXPECT_STREQ(list.ppRecords[2]->alarmid, "a3");
    // A null entry is skipped; the leak checker sees whether the others are released.
    delete static_cast<CAlarmRecord *>(list.ppRecords[1]);
    // Cleared because the record was just deleted; otherwise FreeAlarmRecords would release it a
    // second time.
    list.ppRecords[1] = nullptr;
    FreeAlarmRecords(list);
    EXPECT_EQ(list.ppRecords, nullptr);
    EXPECT_EQ(list.nCount, 0u);
}
