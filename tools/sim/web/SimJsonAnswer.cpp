#include "SimJsonAnswer.h"
#include "SimJson.h"

SSimWebAnswer SimJsonAnswer(const Json::Value &value) {
    SSimWebAnswer answer;
    answer.strBody = SimCompactJson(value);
    return answer;
}
