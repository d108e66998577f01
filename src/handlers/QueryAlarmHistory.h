// "queryalm" and "historyalmquery": the untreated alarms from the web service, their records
// turned from text into JSON before they are stored and delivered.
#pragma once

#include <string>

#include <json/json.h>

#include "handlers/WebQueryThread.h"

// Seconds a blocking alarm history query waits when "timeout" is not given.
const int32_t ALARM_HISTORY_WAIT = 30;

class CQueryAlarmHistory : public CWebQueryThread {
public:
    explicit CQueryAlarmHistory(uint32_t sn) : CWebQueryThread(sn) {}
    // Stores the answer with its records decoded; one record that does not parse drops it.
    void OnResponse(Json::Value answer) override;
    void Query() override;
};

// Parses the "s" text of every element of the answer's "d" (quotes escaped with a backslash
// taken as plain quotes, an empty or absent text as "{}") and puts the value in its place.
// False, with the parser's messages in `errors`, when one does not parse.
bool DecodeAlarmRecords(Json::Value &answer, std::string &errors);
