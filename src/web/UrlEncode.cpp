/*
 * Converts text to UTF-8 and escapes it byte by byte; the two public functions differ only in the
 * test that picks the bytes to escape. A multi-byte character becomes one escape per byte.
 */
#include "web/UrlEncode.h"

#include "support/Text.h"

namespace {

void AppendEscaped(std::string &out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    // Byte 0xE9 splits into 14 and 9 and gives "%E9".
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Bytes that would break the request line or leave the ASCII range.
bool NeedsEscapeInUrl(unsigned char byte) { return byte >= 0x80 || byte <= 0x20 || byte == 0x7F; }

bool IsUnreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

template <class NeedsEscape>
std::string Encode(const std::string &text, NeedsEscape needsEscape) {
    std::string utf8 = AnsiToUtf8String(text);
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (needsEscape(byte))
            AppendEscaped(out, byte);
        else
            out += c;
    }
    return out;
}

}  // namespace

// A "%" passes unchanged, so escapes made by UrlEncodeComponent are not escaped twice.
std::string UrlEncode(const std::string &text) { return Encode(text, NeedsEscapeInUrl); }

std::string UrlEncodeComponent(const std::string &text) {
    return Encode(text, [](unsigned char byte) { return !IsUnreserved(byte); });
}
