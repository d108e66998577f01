#include "SimJson.h"

#include <memory>
#include <sstream>

namespace {

// Made once per thread: building a reader or writer costs more than a small message does.
Json::CharReader &Reader() {
    thread_local std::unique_ptr<Json::CharReader> reader(
        Json::CharReaderBuilder().newCharReader());
    return *reader;
}

Json::StreamWriter &Writer() {
    thread_local std::unique_ptr<Json::StreamWriter> writer([] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return builder.newStreamWriter();
    }());
    return *writer;
}

}  // namespace

bool SimParseJson(const std::string &text, Json::Value &value, std::string *errors) {
    return SimParseJson(text.data(), text.size(), value, errors);
}

bool SimParseJson(const char *text, size_t size, Json::Value &value, std::string *errors) {
    try {
        return Reader().parse(text, text + size, &value, errors);
    } catch (const std::exception &error) {  // past the reader's nesting limit
        if (errors) *errors = error.what();
        return false;
    }
}

std::string SimCompactJson(const Json::Value &value) {
    thread_local std::ostringstream out;
    out.str(std::string());
    out.clear();
    Writer().write(value, &out);
    return out.str();
}
