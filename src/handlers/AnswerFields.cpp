/*
 * Reads single members out of a gateway answer. Each number starts at its fallback, so a failed
 * read leaves that in place.
 */
#include "handlers/AnswerFields.h"

#include "support/Json.h"

namespace {

const uint32_t kMissingErrorCode = 3;
const uint32_t kPlainFormat = 1;

const Json::Value &ResponseOf(const Json::Value &answer) { return MemberOf(answer, "response"); }

}  // namespace

uint32_t ErrorCodeOf(const Json::Value &object) {
    uint32_t code = kMissingErrorCode;
    ReadUInt(object, "errorcode", code);
    return code;
}

uint32_t ResponseErrorCode(const Json::Value &answer) { return ErrorCodeOf(ResponseOf(answer)); }

uint32_t ZipFormatOf(const Json::Value &answer) {
    uint32_t format = kPlainFormat;
    ReadUInt(ResponseOf(answer), "z", format);
    return format;
}

bool HasObjectResponse(const Json::Value &answer) {
    // Rules out arrays, strings and numbers before a member is looked up; a null answer passes on.
    if (!answer.isObject() && !answer.isNull()) return false;
    const Json::Value &response = ResponseOf(answer);
    return response.isObject() || response.isNull();
}
