// Reading JSON texts as the library reads them, and showing them to people.
#pragma once

#include <json/json.h>

#include <string>

// Comments allowed, as the library reads commands. False when the text is not JSON; then
// `where` (when given) says where and why: "line 1, column 9: Missing ',' or '}' ...".
bool ParseJsonText(const std::string &text, Json::Value &out, std::string *where = nullptr);
// The same, but nothing may follow the value: for values given on the command line.
bool ParseWholeJson(const std::string &text, Json::Value &out);

// Two-space indentation, texts in UTF-8 as they are; no newline at the end.
std::string IndentedJson(const Json::Value &value);
// One line; no newline at the end.
std::string CompactJson(const Json::Value &value);

// Every line of the block with `indent` in front; the block ends in a newline.
std::string IndentBlock(const std::string &block, const std::string &indent);

// Safe for a terminal: control bytes other than newline and tab shown as \xNN, so that text
// from the platform cannot move the cursor or change the terminal's state.
std::string PrintableText(const std::string &text);
