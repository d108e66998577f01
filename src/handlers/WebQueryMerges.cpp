/*
 * Asks a black-box question and then a video question on one query thread and merges the two
 * answers into a single result. Each Query passes both answers to its merge function, lets
 * SetMergeErrors add the codes and ends with OnResponse. The merges take entries only from a
 * "data" that is an array, so a failed half need not hold back the other. Both "data" members are
 * also passed on unmerged, as "blackbox" and "video".
 */
#include "handlers/WebQueryMerges.h"

#include "support/Json.h"
#include "tarvo/TarvoLib.h"

namespace {

// The same path as g_RecordExistQuery, but CBBRecordExist sends the black-box body to it instead
// of that row's member body.
const char kVideoExistPath[] = "/video/exist/param";
const int32_t kFailedBlackBox = 1;
const int32_t kFailedVideo = 2;
const int32_t kAlarmRecordFileType = 2;

// The request's code when it failed, else the answer's "errorcode" (0 when it has none).
int32_t HalfError(int32_t code, const Json::Value &answer) {
    int32_t error = 0;
    if (code != RC_OK) return code;
    ReadInt(answer, "errorcode", error);
    return error;
}

// The first element of the list whose `name` equals `value`; null when none does.
Json::Value *FindBy(Json::Value &list, const char *name, const Json::Value &value) {
    // The pointer leads into the list itself, so writing through it changes the merged result.
    for (Json::Value &element : list)
        if (MemberOf(element, name) == value) return &element;
    return nullptr;
}

// The date keeps its JSON type, because FindBy compares whole values and a text never equals a
// number.
Json::Value DateEntry(bool bBlackBox, bool bRecord, bool bAlarmRecord, const Json::Value &date) {
    Json::Value entry(Json::objectValue);
    entry["hasblackbox"] = bBlackBox;
    entry["hasrecord"] = bRecord;
    entry["hasalmrec"] = bAlarmRecord;
    entry["date"] = date;
    return entry;
}

bool IsAlarmRecord(const Json::Value &video) {
    int32_t fileType = 0;
    ReadInt(video, "filetype", fileType);
    return fileType == kAlarmRecordFileType;
}

}  // namespace

// Black-box dates D1 and D2 with video records for D2 and D3 give three entries: D1 with only
// "hasblackbox", D2 with both marks, D3 with only "hasrecord". "data" is an array even when both
// lists are empty.
Json::Value MergeRecordMonths(const Json::Value &blackbox, const Json::Value &video) {
    Json::Value result(Json::objectValue);
    Json::Value &data = result["data"] = Json::Value(Json::arrayValue);
    const Json::Value &dates = MemberOf(blackbox, "data");
    if (dates.isArray())
        for (const Json::Value &date : dates) data.append(DateEntry(true, false, false, date));
    const Json::Value &records = MemberOf(video, "data");
    if (records.isArray()) {
        for (const Json::Value &record : records) {
            const Json::Value &date = MemberOf(record, "date");
            // Searches the list as grown so far, so two video records of one date share an entry.
            if (Json::Value *found = FindBy(data, "date", date)) {
                (*found)["hasrecord"] = true;
                (*found)["hasalmrec"] = IsAlarmRecord(record);
            } else {
                data.append(DateEntry(false, true, IsAlarmRecord(record), date));
            }
        }
    }
    result["video"] = MemberOf(video, "data");
    result["blackbox"] = MemberOf(blackbox, "data");
    return result;
}

// With black-box terminals T1 and T2 and video states T1=3, T2=0, T3=1, the result is T1 with
// "state" 3, T2 unchanged, and T3 appended as the video answer gave it.
Json::Value MergeRecordExistence(const Json::Value &blackbox, const Json::Value &video) {
    Json::Value result(Json::objectValue);
    const Json::Value &terminals = MemberOf(blackbox, "data");
    if (terminals.isArray())
        for (const Json::Value &terminal : terminals) result["data"].append(terminal);
    const Json::Value &states = MemberOf(video, "data");
    if (states.isArray()) {
        for (const Json::Value &element : states) {
            uint32_t state = 0;
            ReadUInt(element, "state", state);
            if (state == 0) continue;
            std::string terid;
            ReadText(element, "terid", terid);
            // Wrapped as a JSON text because the comparison is by type as well as by value.
            if (Json::Value *found = FindBy(result["data"], "terid", Json::Value(terid)))
                (*found)["state"] = Json::Int64(state);
            else
                result["data"].append(element);
        }
    }
    result["video"] = MemberOf(video, "data");
    result["blackbox"] = MemberOf(blackbox, "data");
    return result;
}

void SetMergeErrors(Json::Value &result, int32_t codeA, const Json::Value &answerA, int32_t codeB,
                    const Json::Value &answerB) {
    const int32_t errorA = HalfError(codeA, answerA);
    const int32_t errorB = HalfError(codeB, answerB);
    // The black-box error takes precedence, while "failed" still tells of both. Errors 208 and 5
    // give "errorcode" 208 and "failed" 3; errors 0 and 5 give 5 and 2.
    result["errorcode"] = errorA != 0 ? errorA : errorB;
    result["failed"] = (errorA != 0 ? kFailedBlackBox : 0) + (errorB != 0 ? kFailedVideo : 0);
}

void CBBRecordMonth::Query() {
    Json::Value blackbox, video;
    const int32_t codeA = RunKind(g_BBMonthQuery, "Search blackboxRecord month failed!", blackbox);
    const int32_t codeB = RunKind(g_RecordMonthQuery, nullptr, video);
    Json::Value result = MergeRecordMonths(blackbox, video);
    SetMergeErrors(result, codeA, blackbox, codeB, video);
    OnResponse(result);
}

void CBBRecordExist::Query() {
    const std::string key = GetWebKey();
    bool bNoConditions = false;
    // Built here rather than through RunKind: both halves send this one body, and the test for
    // further conditions decides whether the second is sent.
    const std::string body = BlackBoxBody(key, g_BBExistQuery.vecBodyMembers, &bNoConditions);
    Json::Value blackbox, video;
    const int32_t codeA = Post(ServerUrl(m_strIP, m_nPort, g_BBExistQuery.pszPath), body,
                               g_BBExistQuery.pszFailure, blackbox);
    // Stays RC_OK when the video half is not asked; with the null answer this counts as no error,
    // so "failed" does not name the video.
    int32_t codeB = RC_OK;
    // Further conditions concern the black box only.
    if (bNoConditions)
        codeB = Post(ServerUrl(m_strIP, m_nPort, kVideoExistPath), body,
                     "Search record month failed!", video);
    Json::Value result = MergeRecordExistence(blackbox, video);
    SetMergeErrors(result, codeA, blackbox, codeB, video);
    OnResponse(result);
}
