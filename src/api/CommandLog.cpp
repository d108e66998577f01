#include "api/CommandLog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "support/Json.h"

namespace {

const char *const kSecretMembers[] = {"password", "pass", "key"};

bool HasDuplicateKeys(const std::string &text) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value ignored;
    return !reader->parse(text.data(), text.data() + text.size(), &ignored, nullptr);
}

// Written again from the parse: used when the text holds a secret twice under one name, which
// the parse keeps only once and so cannot point at.
std::string RewriteMasked(const Json::Value &command) {
    Json::Value copy = command;
    Json::Value &param = copy["param"];
    for (const char *name : kSecretMembers)
        if (param.isMember(name)) param[name] = "***";
    std::string text = WriteCompactJson(copy);
    text.pop_back();
    return text;
}

}  // namespace

std::string MaskCommandText(const std::string &text, const Json::Value &command) {
    if (!command.isObject()) return text;
    const Json::Value *param = command.find("param", "param" + 5);
    if (!param || !param->isObject()) return text;

    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> spans;
    for (const char *name : kSecretMembers) {
        const Json::Value *value = param->find(name, name + strlen(name));
        if (value) spans.emplace_back(value->getOffsetStart(), value->getOffsetLimit());
    }
    if (spans.empty()) return text;
    if (HasDuplicateKeys(text)) return RewriteMasked(command);

    std::sort(spans.begin(), spans.end());
    std::string masked;
    ptrdiff_t copied = 0;
    for (const auto &span : spans) {
        if (span.first < copied || span.second > ptrdiff_t(text.size()) || span.first > span.second)
            return RewriteMasked(command);
        masked.append(text, size_t(copied), size_t(span.first - copied));
        masked += "\"***\"";
        copied = span.second;
    }
    masked.append(text, size_t(copied), std::string::npos);
    return masked;
}
