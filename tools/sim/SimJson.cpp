#include "SimJson.h"

#include <memory>

bool SimParseJson(const std::string &text, Json::Value &value, std::string *errors) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, errors);
    } catch (const std::exception &error) {  // past the reader's nesting limit
        if (errors) *errors = error.what();
        return false;
    }
}

std::string SimCompactJson(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}
