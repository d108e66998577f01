#include "cli/JsonView.h"

#include <memory>

namespace {

std::string WriteJson(const Json::Value &value, const char *indentation) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    builder["emitUTF8"] = true;
    builder["commentStyle"] = "None";
    return Json::writeString(builder, value);
}

bool Parse(const std::string &text, bool whole, Json::Value &out) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    builder["failIfExtra"] = whole;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, nullptr);
    } catch (const std::exception &) {  // the reader throws past its nesting limit
        return false;
    }
}

}  // namespace

bool ParseJsonText(const std::string &text, Json::Value &out) { return Parse(text, false, out); }

bool ParseWholeJson(const std::string &text, Json::Value &out) { return Parse(text, true, out); }

std::string IndentedJson(const Json::Value &value) { return WriteJson(value, "  "); }

std::string CompactJson(const Json::Value &value) { return WriteJson(value, ""); }

std::string IndentBlock(const std::string &block, const std::string &indent) {
    std::string result;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        result += indent;
        result.append(block, start, end - start);
        result += '\n';
        start = end + 1;
    }
    return result;
}

std::string PrintableText(const std::string &text) {
    static const char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7f)) {
            result += char(c);
        } else {
            result += "\\x";
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    return result;
}
