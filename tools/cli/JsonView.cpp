/*
 * Reads and writes JSON through JsonCpp and prepares text for output. Both parse functions go
 * through Parse and differ in whether text may follow the value; both writers go through WriteJson
 * and differ in the indentation. A parse failure comes back as false, also where the reader
 * throws.
 */
#include "cli/JsonView.h"

#include <memory>
#include <sstream>

namespace {

std::string WriteJson(const Json::Value &value, const char *indentation) {
    Json::StreamWriterBuilder builder;
    // An empty indentation makes JsonCpp write the whole value on one line, which CompactJson
    // relies on.
    builder["indentation"] = indentation;
    builder["emitUTF8"] = true;
    builder["commentStyle"] = "None";
    return Json::writeString(builder, value);
}

// The parser's first message, "* Line 1, Column 9\n  Missing ...", on one line.
std::string ErrorPlace(const std::string &errors) {
    std::istringstream in(errors);
    std::string place, reason;
    std::getline(in, place);
    std::getline(in >> std::ws, reason);
    const size_t column = place.find(", Column ");
    if (place.compare(0, 7, "* Line ") != 0 || column == std::string::npos) return errors;
    return "line " + place.substr(7, column - 7) + ", column " + place.substr(column + 9) + ": " +
           reason;
}

bool Parse(const std::string &text, bool whole, Json::Value &out, std::string *where) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    builder["failIfExtra"] = whole;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return true;
    } catch (const std::exception &error) {  // the reader throws past its nesting limit
        errors = error.what();
    }
    if (where) *where = ErrorPlace(errors);
    return false;
}

}  // namespace

bool ParseJsonText(const std::string &text, Json::Value &out, std::string *where) {
    return Parse(text, false, out, where);
}

bool ParseWholeJson(const std::string &text, Json::Value &out) {
    return Parse(text, true, out, nullptr);
}

std::string IndentedJson(const Json::Value &value) { return WriteJson(value, "  "); }

std::string CompactJson(const Json::Value &value) { return WriteJson(value, ""); }

std::string IndentBlock(const std::string &block, const std::string &indent) {
    std::string result;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        // A last line without a newline runs to the end of the block and still gets one in the
        // result.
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
    // Unsigned, so that bytes from 0x80 up pass the test and UTF-8 stays whole. Escape, 0x1b, is
    // shown as \x1b: the high half is 1, the low half 11, which is 'b'.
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
