// Text replacement and code-page conversion between UTF-8 and the local (ANSI) code page.
#pragma once

#include <string>

// Replaces every occurrence of `from` left to right; a replacement is never searched again.
void ReplaceAll(std::string &text, std::string from, std::string to);

// True when both are the same text in any letter case (ASCII letters).
bool EqualsIgnoreCase(const std::string &text, const char *other);
// True when `text` holds `part` in any letter case (ASCII letters).
bool ContainsIgnoreCase(const std::string &text, const char *part);

// New zero-terminated texts, released by the caller with delete[]; never null, an empty or
// null source gives an empty text.
char *Utf8ToAnsi(const char *text);
char *AnsiToUtf8(const char *text);

// The same conversions into strings, for callers that copy the result at once.
std::string Utf8ToAnsiString(const std::string &text);
std::string AnsiToUtf8String(const std::string &text);
