// The library's JSON reading and writing conventions.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include <json/json.h>

// Parses with comments allowed; on failure `errors` (when given) holds the parser's messages.
bool ParseJson(const char *begin, const char *end, Json::Value &out, std::string *errors);
bool ParseJson(const std::string &text, Json::Value &out, std::string *errors = nullptr);
// True when an object of the text holds a name twice (or the text does not parse the same way).
bool HasDuplicateNames(const std::string &text);

// Compact text ending in one newline; texts are written byte for byte (no \u escapes).
std::string WriteCompactJson(const Json::Value &value);

// A reader and a writer made once and used for many messages, by one thread at a time: the
// same results as ParseJson and WriteCompactJson without making a reader or writer per call.
class CJsonCodec {
public:
    CJsonCodec();
    bool Parse(const char *begin, const char *end, Json::Value &out, std::string *errors);
    std::string WriteCompact(const Json::Value &value);

private:
    std::unique_ptr<Json::CharReader> m_pReader;
    std::unique_ptr<Json::StreamWriter> m_pWriter;
    std::ostringstream m_Text;
};

// Streams a value as compact JSON into a log line.
struct JsonText {
    const Json::Value &value;
};
std::ostream &operator<<(std::ostream &os, const JsonText &json);

// The member of an object; a null value when absent or when `object` is not an object.
const Json::Value &MemberOf(const Json::Value &object, const char *name);
// The member itself, or null when absent or when `object` is not an object: a member that is
// present with a null value is told from an absent one.
const Json::Value *FindMember(const Json::Value &object, const char *name);

// Calls `visit` with the value of every member whose name `matches` at any depth of `value`
// (inside objects and arrays), without looking into those values. `Value` is Json::Value,
// const or not.
template <class Value, class Match, class Visit>
void ForEachMemberNamed(Value &value, const Match &matches, const Visit &visit) {
    if (!value.isObject() && !value.isArray()) return;
    const bool bObject = value.isObject();
    for (auto member = value.begin(); member != value.end(); ++member) {
        if (bObject && matches(member.name()))
            visit(*member);
        else
            ForEachMemberNamed(*member, matches, visit);
    }
}

// Typed member reads: a member of another type, or a number the type cannot hold, is absent.
bool ReadText(const Json::Value &object, const char *name, std::string &out);
bool ReadInt(const Json::Value &object, const char *name, int32_t &out);
bool ReadUInt(const Json::Value &object, const char *name, uint32_t &out);
// Pointer-width unsigned integers (callbacks, user data).
bool ReadPointer(const Json::Value &object, const char *name, uintptr_t &out);
// "param" as an object: anything but an object counts as an empty one.
const Json::Value &ParamOf(const Json::Value &command);
