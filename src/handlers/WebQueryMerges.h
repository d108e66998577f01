// The two combined queries: the black-box half and the video half asked one after the other,
// their lists merged into one, each half failing on its own ("failed": bit 1 black box, bit 2
// video).
#pragma once

#include <atomic>

#include "handlers/WebQueries.h"

// "query_bbrecmonth": the black-box and the video calendar as one list of dates.
class CBBRecordMonth : public CTableQueryRunner {
public:
    explicit CBBRecordMonth(uint32_t sn) : CTableQueryRunner(sn) {}
    void Query() override;
};

// "query_bbrecexist": the terminals with black-box data, with the video state written over;
// the video half is asked only when the query has no further conditions.
class CBBRecordExist : public CTableQueryRunner {
public:
    explicit CBBRecordExist(uint32_t sn) : CTableQueryRunner(sn) {}
    void Query() override;
};

// The merges themselves, on the two answers (null when a half was not asked), in time linear
// in the records. A merge looks at its stop flag every few hundred records and, once it is
// set, ends with what it merged so far (a result for no one: the query was closed).
Json::Value MergeRecordMonths(const Json::Value &blackbox, const Json::Value &video,
                              const std::atomic<bool> *pbStop = nullptr);
Json::Value MergeRecordExistence(const Json::Value &blackbox, const Json::Value &video,
                                 const std::atomic<bool> *pbStop = nullptr);
// "errorcode" and "failed" of a merged result from the two halves' codes and answers.
void SetMergeErrors(Json::Value &result, int32_t codeA, const Json::Value &answerA,
                    int32_t codeB, const Json::Value &answerB);
