#include "handlers/WebQueryMerges.h"

#include <unordered_map>
#include <utility>

#include "support/Json.h"
#include "support/JsonHash.h"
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

// Where in the merged list the first element with each value of the matched member is, so
// that a record finds its match in one lookup rather than a walk through the list. The values
// are kept by address: they are the answers', which outlive the merge.
class CFirstWithValue {
public:
    // Notes `value` at `index` unless an earlier element had an equal one.
    void Note(const Json::Value &value, Json::ArrayIndex index) { m_first.emplace(&value, index); }
    bool Find(const Json::Value &value, Json::ArrayIndex &index) const {
        const auto found = m_first.find(&value);
        if (found == m_first.end()) return false;
        index = found->second;
        return true;
    }

private:
    std::unordered_map<const Json::Value *, Json::ArrayIndex, SJsonPointerHash, SJsonPointerEqual>
        m_first;
};

// Records between two looks at the stop flag: a look costs little, but not nothing.
const uint32_t kRecordsPerStopLook = 256;

// The stop flag, looked at on every kRecordsPerStopLook-th record from the first.
class CStopLooks {
public:
    explicit CStopLooks(const std::atomic<bool> *pbStop) : m_pbStop(pbStop), m_nRecords(0) {}
    bool Stopped() {
        return m_pbStop && m_nRecords++ % kRecordsPerStopLook == 0 &&
               m_pbStop->load(std::memory_order_relaxed);
    }

private:
    const std::atomic<bool> *m_pbStop;
    uint32_t m_nRecords;
};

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

Json::Value MergeRecordMonths(const Json::Value &blackbox, const Json::Value &video,
                              const std::atomic<bool> *pbStop) {
    Json::Value result(Json::objectValue);
    Json::Value &data = result["data"] = Json::Value(Json::arrayValue);
    CFirstWithValue firstWithDate;
    CStopLooks stop(pbStop);
    const Json::Value &dates = MemberOf(blackbox, "data");
    if (dates.isArray()) {
        for (const Json::Value &date : dates) {
            if (stop.Stopped()) return result;
            firstWithDate.Note(date, data.size());
            data.append(DateEntry(true, false, false, date));
        }
    }
    const Json::Value &records = MemberOf(video, "data");
    if (records.isArray()) {
        for (const Json::Value &record : records) {
            if (stop.Stopped()) return result;
            const Json::Value &date = MemberOf(record, "date");
            Json::ArrayIndex found = 0;
            if (firstWithDate.Find(date, found)) {
                Json::Value &entry = data[found];
                entry["hasrecord"] = true;
                entry["hasalmrec"] = IsAlarmRecord(record);
            } else {
                firstWithDate.Note(date, data.size());
                data.append(DateEntry(false, true, IsAlarmRecord(record), date));
            }
        }
    }
    result["video"] = MemberOf(video, "data");
    result["blackbox"] = MemberOf(blackbox, "data");
    return result;
}

Json::Value MergeRecordExistence(const Json::Value &blackbox, const Json::Value &video,
                                 const std::atomic<bool> *pbStop) {
    Json::Value result(Json::objectValue);
    // "data" only once it holds a terminal.
    Json::Value data(Json::arrayValue);
    CFirstWithValue firstWithTerid;
    CStopLooks stop(pbStop);
    const Json::Value &terminals = MemberOf(blackbox, "data");
    if (terminals.isArray()) {
        for (const Json::Value &terminal : terminals) {
            if (stop.Stopped()) return result;
            firstWithTerid.Note(MemberOf(terminal, "terid"), data.size());
            data.append(terminal);
        }
    }
    const Json::Value &states = MemberOf(video, "data");
    if (states.isArray()) {
        for (const Json::Value &element : states) {
            if (stop.Stopped()) return result;
            uint32_t state = 0;
            ReadUInt(element, "state", state);
            if (state == 0) continue;
            std::string terid;
            ReadText(element, "terid", terid);
            Json::ArrayIndex found = 0;
            if (firstWithTerid.Find(Json::Value(terid), found)) {
                data[found]["state"] = Json::Int64(state);
            } else {
                firstWithTerid.Note(MemberOf(element, "terid"), data.size());
                data.append(element);
            }
        }
    }
    if (!data.empty()) result["data"] = std::move(data);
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
    Json::Value result = MergeRecordMonths(blackbox, video, &m_bClosed);
    SetMergeErrors(result, codeA, blackbox, codeB, video);
    OnResponse(std::move(result));
}

void CBBRecordExist::Query() {
    const std::string key = GetWebKey();
    bool bNoConditions = false;
    const std::string body = BlackBoxBody(key, g_BBExistQuery.vecBodyMembers, &bNoConditions);
    Json::Value blackbox, video;
    const int32_t codeA = Post(ServerUrl(m_bHttps, m_strIP, m_nPort, g_BBExistQuery.pszPath), body,
                               g_BBExistQuery.pszFailure, blackbox);
    int32_t codeB = RC_OK;
    // Further conditions concern the black box only.
    if (bNoConditions)
        codeB = Post(ServerUrl(m_bHttps, m_strIP, m_nPort, kVideoExistPath), body,
                     "Search record month failed!", video);
    Json::Value result = MergeRecordExistence(blackbox, video, &m_bClosed);
    SetMergeErrors(result, codeA, blackbox, codeB, video);
    OnResponse(std::move(result));
}
