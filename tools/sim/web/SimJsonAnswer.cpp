#include "SimJsonAnswer.h"

SSimWebAnswer SimJsonAnswer(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    SSimWebAnswer answer;
    answer.strBody = Json::writeString(builder, value);
    return answer;
}
