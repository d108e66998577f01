/*
 * Turns a JSON value into text with a JsonCpp stream writer.
 */
#include "dash/DashEvent.h"

std::string DashJsonText(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}
