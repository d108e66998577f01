#include "support/Text.h"

#include <algorithm>
#include <cstring>

#include "platform/Platform.h"

// Both patterns are copies, so a caller may even pass `text` itself for one of them.
void ReplaceAll(std::string &text, std::string from, std::string to) {
    if (from.empty() || from == to) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Stepping past the replacement lets "a" become "aa" without looping forever.
        pos += to.size();
    }
}

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoreCase(const std::string &text, const char *other) {
    size_t index = 0;
    for (; index < text.size() && other[index]; ++index)
        if (AsciiLower(text[index]) != AsciiLower(other[index])) return false;
    // The loop ends with the shorter text, so both must be used up: "pass" against "password"
    // stops at 4 and is false.
    return index == text.size() && !other[index];
}

bool ContainsIgnoreCase(const std::string &text, const char *part) {
    const char *end = part + strlen(part);
    return std::search(text.begin(), text.end(), part, end, [](char a, char b) {
               return AsciiLower(a) == AsciiLower(b);
           }) != text.end();
}

namespace {

char *NewText(const std::string &text) {
    char *copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

char *Utf8ToAnsi(const char *text) { return NewText(plat::Utf8ToLocal(text)); }

char *AnsiToUtf8(const char *text) { return NewText(plat::LocalToUtf8(text)); }

// Passed as a C string, so the conversion sees nothing after an embedded zero.
std::string Utf8ToAnsiString(const std::string &text) { return plat::Utf8ToLocal(text.c_str()); }

std::string AnsiToUtf8String(const std::string &text) { return plat::LocalToUtf8(text.c_str()); }
