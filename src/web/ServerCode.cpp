/*
 * Saves a service's non-zero error code under a second member, either replacing the first with
 * RC_FAILED or leaving it. Answers that are neither object nor null, and codes that are not
 * numbers, get no server code.
 */
#include "web/ServerCode.h"

#include <cmath>

#include "tarvo/TarvoLib.h"

namespace {

bool IntegerIsNonZero(const Json::Value &value) {
    // Values above the signed 64-bit range fit only asUInt64; negative ones fail isUInt64 and take
    // asInt64.
    return value.isUInt64() ? value.asUInt64() != 0 : value.asInt64() != 0;
}

// "errorcode" of an object or null answer, added as null when absent; null for other answers.
Json::Value *ErrorCodeOf(Json::Value &jAnswer) {
    if (!jAnswer.isObject() && !jAnswer.isNull()) return nullptr;
    Json::Value &code = jAnswer["errorcode"];
    return code.isNumeric() ? &code : nullptr;
}

}  // namespace

void MoveServerCode(Json::Value &jAnswer) {
    Json::Value *code = ErrorCodeOf(jAnswer);
    if (!code) return;
    // The fraction is dropped first, so 0.5 counts as zero and 1.5 as non-zero.
    bool nonZero = code->type() == Json::realValue ? std::trunc(code->asDouble()) != 0
                                                    : IntegerIsNonZero(*code);
    if (!nonZero) return;
    Json::Value serverCode = *code;
    jAnswer["servercode"] = serverCode;
    jAnswer["errorcode"] = RC_FAILED;
}

void CopyServerCode(Json::Value &jAnswer) {
    Json::Value *code = ErrorCodeOf(jAnswer);
    if (!code) return;
    if (code->type() != Json::realValue && !IntegerIsNonZero(*code)) return;
    Json::Value serverCode = *code;
    jAnswer["servercode"] = serverCode;
}
