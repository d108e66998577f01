#include "api/CommandLog.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "support/Json.h"
#include "support/Secrets.h"

namespace {

bool HasDuplicateKeys(const std::string &text) {
    thread_local std::unique_ptr<Json::CharReader> reader([] {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["collectComments"] = false;
        builder["rejectDupKeys"] = true;
        return builder.newCharReader();
    }());
    Json::Value ignored;
    try {
        return !reader->parse(text.data(), text.data() + text.size(), &ignored, nullptr);
    } catch (const std::exception &) {  // past the nesting limit: nothing to point at either
        return true;
    }
}

std::string WriteWithoutNewline(const Json::Value &value) {
    std::string text = WriteCompactJson(value);
    text.pop_back();
    return text;
}

// Written again from the parse: used when the text holds a name twice in one object, so that
// a shadowed "param" or secret, which the parse drops, cannot be pointed at.
std::string RewriteMasked(const Json::Value &command) {
    Json::Value copy = command;
    if (MemberOf(copy, "param").isObject()) MaskSecretMembers(copy["param"]);
    return WriteWithoutNewline(copy);
}

// A text that is no command object (an array of commands, say) may still carry "param"
// objects anywhere inside; each of them is masked like a command's own.
bool MaskNestedParams(Json::Value &value) {
    bool masked = false;
    if (value.isObject() && MemberOf(value, "param").isObject())
        masked = MaskSecretMembers(value["param"]);
    if (value.isObject() || value.isArray())
        for (Json::Value &child : value) masked = MaskNestedParams(child) || masked;
    return masked;
}

}  // namespace

std::string MaskCommandText(const std::string &text, const Json::Value &command) {
    if (!command.isObject()) {
        Json::Value copy = command;
        return MaskNestedParams(copy) ? WriteWithoutNewline(copy) : text;
    }
    if (HasDuplicateKeys(text)) return RewriteMasked(command);
    const Json::Value *param = command.find("param", "param" + 5);
    if (!param || !param->isObject()) return text;

    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> spans;
    for (auto member = param->begin(); member != param->end(); ++member)
        if (IsSecretName(member.name()))
            spans.emplace_back(member->getOffsetStart(), member->getOffsetLimit());
    if (spans.empty()) return text;

    std::sort(spans.begin(), spans.end());
    std::string masked;
    ptrdiff_t copied = 0;
    for (const auto &span : spans) {
        if (span.first < copied || span.second > ptrdiff_t(text.size()) || span.first > span.second)
            return RewriteMasked(command);
        masked.append(text, size_t(copied), size_t(span.first - copied));
        masked += std::string("\"") + kSecretMask + "\"";
        copied = span.second;
    }
    masked.append(text, size_t(copied), std::string::npos);
    return masked;
}
