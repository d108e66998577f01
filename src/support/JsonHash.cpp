#include "support/JsonHash.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace {

size_t Mix(size_t seed, size_t value) {
    return seed ^ (value + size_t(0x9e3779b97f4a7c15ULL) + (seed << 6) + (seed >> 2));
}

size_t HashText(const char *begin, const char *end) {
    return std::hash<std::string_view>()(std::string_view(begin, size_t(end - begin)));
}

}  // namespace

size_t HashJson(const Json::Value &value) {
    // Values of different types are never equal; the type only spreads them.
    size_t hash = size_t(value.type());
    switch (value.type()) {
    case Json::nullValue: break;
    case Json::intValue: hash = Mix(hash, std::hash<int64_t>()(value.asInt64())); break;
    case Json::uintValue: hash = Mix(hash, std::hash<uint64_t>()(value.asUInt64())); break;
    case Json::realValue: {
        double real = value.asDouble();
        // -0.0 equals 0.0.
        if (real == 0) real = 0;
        hash = Mix(hash, std::hash<double>()(real));
        break;
    }
    case Json::stringValue: {
        const char *begin = nullptr, *end = nullptr;
        value.getString(&begin, &end);
        hash = Mix(hash, HashText(begin, end));
        break;
    }
    case Json::booleanValue: hash = Mix(hash, value.asBool() ? 1 : 0); break;
    case Json::arrayValue:
        for (const Json::Value &element : value) hash = Mix(hash, HashJson(element));
        break;
    case Json::objectValue:
        for (auto member = value.begin(); member != value.end(); ++member) {
            const char *end = nullptr;
            const char *name = member.memberName(&end);
            hash = Mix(Mix(hash, HashText(name, end)), HashJson(*member));
        }
        break;
    }
    return hash;
}
