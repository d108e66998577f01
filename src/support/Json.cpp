/*
 * Wraps jsoncpp for parsing, compact writing and typed member reads. The free functions make a
 * reader or writer for each call from shared builders, while CJsonCodec keeps its own pair; both
 * routes end in ParseWith and WriteWith, which is why their results agree. The typed reads look
 * members up through MemberOf, which answers with a shared null value instead of failing, and they
 * leave the output untouched when they return false, so a caller can preset a default.
 */
#include "support/Json.h"

#include <cstring>
#include <exception>
#include <memory>
#include <sstream>

#include "support/LastObjects.h"

namespace {

// The builders are made once and shared: a reader or writer is made from them per call, as
// per-thread copies would need thread-exit destructors, which the Windows run time's
// thread_local support runs after it has freed their storage. Making a builder costs more
// than the reader it makes.
struct SJsonBuilders : CLastObject {
    SJsonBuilders() {
        // The members are declared below but already constructed when this body runs. Both readers
        // accept comments and drop them, so none are stored in the parsed values.
        for (Json::CharReaderBuilder *reader : {&lenient, &strict}) {
            (*reader)["allowComments"] = true;
            (*reader)["collectComments"] = false;
        }
        // With {"a":1,"a":2} this reader fails, while the lenient one keeps the last value, 2.
        strict["rejectDupKeys"] = true;
        writer["indentation"] = "";
        writer["emitUTF8"] = true;
    }
    Json::CharReaderBuilder lenient;
    Json::CharReaderBuilder strict;  // refuses a name twice in one object
    Json::StreamWriterBuilder writer;
};

// The static is initialised once even if threads race here; afterwards the builders are only read,
// through const access.
const SJsonBuilders &Builders() {
    static const SJsonBuilders *builders = KeepUntilUnload(new SJsonBuilders);
    return *builders;
}

std::unique_ptr<Json::CharReader> NewReader(bool rejectDupKeys = false) {
    const SJsonBuilders &builders = Builders();
    return std::unique_ptr<Json::CharReader>(
        (rejectDupKeys ? builders.strict : builders.lenient).newCharReader());
}

std::unique_ptr<Json::StreamWriter> NewWriter() {
    return std::unique_ptr<Json::StreamWriter>(Builders().writer.newStreamWriter());
}

// A syntax error and an exception both come back as false. The messages are copied out on success
// too, which clears text left from an earlier parse.
bool ParseWith(Json::CharReader &reader, const char *begin, const char *end, Json::Value &out,
               std::string *errors) {
    std::string messages;
    bool ok;
    try {
        ok = reader.parse(begin, end, &out, &messages);
    } catch (const std::exception &error) {  // the reader throws past its nesting limit
        messages = error.what();
        ok = false;
    }
    if (errors) *errors = messages;
    return ok;
}

void WriteWith(Json::StreamWriter &writer, const Json::Value &value, std::ostream &os) {
    writer.write(value, &os);
    os << '\n';
}

// Tests the stored type because jsoncpp's isInt also accepts a real with a whole value: 3.0 would
// pass there but is refused here.
bool IsInteger(const Json::Value &member) {
    return member.type() == Json::intValue || member.type() == Json::uintValue;
}

struct SJsonDefaults : CLastObject {
    const Json::Value absent;
    const Json::Value emptyObject{Json::objectValue};
};

const SJsonDefaults &Defaults() {
    static const SJsonDefaults *defaults = KeepUntilUnload(new SJsonDefaults);
    return *defaults;
}

}  // namespace

const Json::Value *FindMember(const Json::Value &object, const char *name) {
    // Checked first because jsoncpp's find raises an error on values such as arrays or strings.
    if (!object.isObject()) return nullptr;
    return object.find(name, name + strlen(name));
}

// The reference points into the object or to the shared null value, so it must not be used after
// the object is changed or destroyed.
const Json::Value &MemberOf(const Json::Value &object, const char *name) {
    const Json::Value *found = FindMember(object, name);
    return found ? *found : Defaults().absent;
}

bool ParseJson(const char *begin, const char *end, Json::Value &out, std::string *errors) {
    return ParseWith(*NewReader(), begin, end, out, errors);
}

bool ParseJson(const std::string &text, Json::Value &out, std::string *errors) {
    return ParseJson(text.data(), text.data() + text.size(), out, errors);
}

// False only when the strict parse succeeds. Names count per object, so {"a":1,"b":{"a":2}} gives
// false. Text that doesn't parse gives true, so true alone doesn't prove a duplicate.
bool HasDuplicateNames(const std::string &text) {
    Json::Value ignored;
    try {
        return !NewReader(true)->parse(text.data(), text.data() + text.size(), &ignored, nullptr);
    } catch (const std::exception &) {  // past the nesting limit: nothing to point at either
        return true;
    }
}

std::string WriteCompactJson(const Json::Value &value) {
    std::ostringstream os;
    WriteWith(*NewWriter(), value, os);
    return os.str();
}

CJsonCodec::CJsonCodec() : m_pReader(NewReader()), m_pWriter(NewWriter()) {}

bool CJsonCodec::Parse(const char *begin, const char *end, Json::Value &out,
                       std::string *errors) {
    return ParseWith(*m_pReader, begin, end, out, errors);
}

std::string CJsonCodec::WriteCompact(const Json::Value &value) {
    // Empties the reused stream, or the previous message would be returned in front of this one;
    // clear() then resets only its error flags.
    m_Text.str(std::string());
    m_Text.clear();
    WriteWith(*m_pWriter, value, m_Text);
    return m_Text.str();
}

std::ostream &operator<<(std::ostream &os, const JsonText &json) {
    return os << WriteCompactJson(json.value);
}

bool ReadText(const Json::Value &object, const char *name, std::string &out) {
    const Json::Value &member = MemberOf(object, name);
    if (!member.isString()) return false;
    out = member.asString();
    return true;
}

bool ReadInt(const Json::Value &object, const char *name, int32_t &out) {
    const Json::Value &member = MemberOf(object, name);
    if (member.isBool()) {
        out = member.asBool() ? 1 : 0;
        return true;
    }
    // isInt checks the range: 2147483648 is refused here, though ReadUInt takes it, and -1 is the
    // reverse.
    if (!IsInteger(member) || !member.isInt()) return false;
    out = member.asInt();
    return true;
}

bool ReadUInt(const Json::Value &object, const char *name, uint32_t &out) {
    const Json::Value &member = MemberOf(object, name);
    if (member.isBool()) {
        out = member.asBool() ? 1 : 0;
        return true;
    }
    if (!IsInteger(member) || !member.isUInt()) return false;
    out = member.asUInt();
    return true;
}

bool ReadPointer(const Json::Value &object, const char *name, uintptr_t &out) {
    const Json::Value &member = MemberOf(object, name);
    if (!IsInteger(member) || !member.isUInt64()) return false;
    uint64_t value = member.asUInt64();
    // Matters where pointers have 32 bits: 4294967296 is refused there instead of being cut to 0.
    // Unlike the reads above, this one takes no booleans.
    if (value > uint64_t(UINTPTR_MAX)) return false;
    out = uintptr_t(value);
    return true;
}

const Json::Value &ParamOf(const Json::Value &command) {
    const Json::Value &param = MemberOf(command, "param");
    // The fallback is a shared object that outlives the call, so the reference stays valid and
    // member reads on it simply find nothing.
    return param.isObject() ? param : Defaults().emptyObject;
}
