/*
 * Wraps JSON values for the web services: the errorcode envelope is built as a value first, and
 * SimJsonAnswer then turns any value into the body of an answer.
 */
#include "SimJsonAnswer.h"
#include "SimJson.h"

SSimWebAnswer SimJsonAnswer(const Json::Value &value) {
    SSimWebAnswer answer;
    answer.strBody = SimCompactJson(value);
    return answer;
}

Json::Value SimServiceResult(const char *member, const Json::Value &value) {
    Json::Value answer(Json::objectValue);
    answer["errorcode"] = 0;
    answer[member] = value;
    return answer;
}

Json::Value SimServiceError(int code, const char *cause) {
    Json::Value answer(Json::objectValue);
    answer["errorcode"] = code;
    answer["errorcause"] = cause;
    return answer;
}
