// The simulator's JSON reading and writing, one way for all its parts. It stays apart from the
// library's own JSON code so that a fault there cannot hide in the simulator's answers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <json/json.h>

// Comments allowed; on failure `errors` (when given) holds the parser's messages.
bool SimParseJson(const std::string &text, Json::Value &value, std::string *errors = nullptr);
bool SimParseJson(const char *text, size_t size, Json::Value &value,
                  std::string *errors = nullptr);
// SimParseJson with a reader made once, for the many texts of one thread (a connection's
// reader): one thread at a time.
class CSimJsonReader {
public:
    CSimJsonReader();
    bool Parse(const char *text, size_t size, Json::Value &value, std::string *errors = nullptr);

private:
    std::unique_ptr<Json::CharReader> m_pReader;
};

// Compact text without a final newline; texts written byte for byte.
std::string SimCompactJson(const Json::Value &value);
