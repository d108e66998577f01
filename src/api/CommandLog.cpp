#include "api/CommandLog.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/Json.h"
#include "support/Secrets.h"

namespace {

bool IsParamName(const std::string &name) { return name == "param"; }

std::string WriteWithoutNewline(const Json::Value &value) {
    std::string text = WriteCompactJson(value);
    text.pop_back();
    return text;
}

// Written again from the parse: used when the text holds a name twice in one object, so that
// a shadowed "param" or secret, which the parse drops, cannot be pointed at.
std::string RewriteMasked(const Json::Value &command) {
    Json::Value copy = command;
    // Every "param" at any depth: a command's own, or one that an array of commands or another
    // member holds; everything inside it is masked.
    ForEachMemberNamed(copy, IsParamName, [](Json::Value &param) { MaskSecretMembers(param); });
    return WriteWithoutNewline(copy);
}

}  // namespace

std::string MaskCommandText(const std::string &text, const Json::Value &command) {
    if (HasDuplicateNames(text)) return RewriteMasked(command);
    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> spans;
    // The secrets of every "param", as RewriteMasked finds them.
    ForEachMemberNamed(command, IsParamName, [&spans](const Json::Value &param) {
        ForEachMemberNamed(param, IsSecretName, [&spans](const Json::Value &secret) {
            spans.emplace_back(secret.getOffsetStart(), secret.getOffsetLimit());
        });
    });
    if (spans.empty()) return text;

    // The original text with each secret's value replaced, as long as the parse's offsets fit it.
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
