#include "SimJson.h"

#include <memory>
#include <sstream>

namespace {

// The builders are made once and shared; a reader or writer made from them per call costs
// little. (Per-thread readers would need thread-exit destructors, which the Windows run time
// runs after it has freed their storage.)
const Json::CharReaderBuilder &ReaderBuilder() {
    static const Json::CharReaderBuilder builder;
    return builder;
}

const Json::StreamWriterBuilder &WriterBuilder() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder made;
        made["indentation"] = "";
        made["emitUTF8"] = true;
        return made;
    }();
    return builder;
}

}  // namespace

bool SimParseJson(const std::string &text, Json::Value &value, std::string *errors) {
    return SimParseJson(text.data(), text.size(), value, errors);
}

bool SimParseJson(const char *text, size_t size, Json::Value &value, std::string *errors) {
    return CSimJsonReader().Parse(text, size, value, errors);
}

CSimJsonReader::CSimJsonReader() : m_pReader(ReaderBuilder().newCharReader()) {}

bool CSimJsonReader::Parse(const char *text, size_t size, Json::Value &value,
                           std::string *errors) {
    try {
        return m_pReader->parse(text, text + size, &value, errors);
    } catch (const std::exception &error) {  // past the reader's nesting limit
        if (errors) *errors = error.what();
        return false;
    }
}

std::string SimCompactJson(const Json::Value &value) {
    std::ostringstream out;
    const std::unique_ptr<Json::StreamWriter> writer(WriterBuilder().newStreamWriter());
    writer->write(value, &out);
    return out.str();
}
