/*
 * Turns a request body into a deal in stages: a UTF-8 check on the raw bytes, a strict parse, then
 * a check of each member. The first failure sets the error and returns false. The deal is filled
 * in only after the last check, so a refused body leaves it as it was.
 */
#include "dash/DealRequest.h"

#include <json/json.h>

#include <memory>

#include "dash/Utf8.h"

namespace {

const int kMaxDepth = 16;  // a deal is one flat object: deeper nesting is no deal

bool ParseStrictJson(const std::string &text, Json::Value &value, std::string &error) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // This has to follow strictMode, which writes a stack limit of its own into the settings.
    builder["stackLimit"] = kMaxDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, &error);
    } catch (const std::exception &) {  // the reader throws past its depth
        error = "nested deeper than a deal is";
        return false;
    }
}

}  // namespace

bool ReadDealRequest(const std::string &body, SDealRequest &deal, std::string &error) {
    if (!IsValidUtf8(body)) {
        error = "the body is not UTF-8";
        return false;
    }
    Json::Value json;
    std::string why;
    if (!ParseStrictJson(body, json, why)) {
        error = "the body is not JSON: " + why;
        return false;
    }
    if (!json.isObject() || !json["alarmid"].isString() || json["alarmid"].asString().empty()) {
        error = "the body must be an object with a text \"alarmid\"";
        return false;
    }
    // Subscripting a non-const value adds a null member for an absent name, so null here means
    // either absent or an explicit null.
    const Json::Value &dealType = json["dealtype"];
    // isInt also asks that the number fit in 32 bits: 3000000000 is refused here, so asInt below
    // cannot throw.
    if (!dealType.isNull() && !dealType.isInt()) {
        error = "\"dealtype\" must be an integer";
        return false;
    }
    const Json::Value &note = json["note"];
    if (!note.isNull() && (!note.isString() || note.asString().size() > kMaxDealNote)) {
        error = "\"note\" must be a text of at most " + std::to_string(kMaxDealNote) + " bytes";
        return false;
    }
    deal.strAlarmId = json["alarmid"].asString();
    deal.bDealType = !dealType.isNull();
    deal.nDealType = deal.bDealType ? dealType.asInt() : 0;
    deal.strNote = note.isNull() ? std::string() : note.asString();
    return true;
}
