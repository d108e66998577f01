/*
 * Reads optional members of a JSON value whatever its shape: the three readers share one lookup,
 * then each checks the type before converting.
 */
#include "SimService.h"

namespace {

const Json::Value &MemberOf(const Json::Value &parameter, const char *name) {
    // Static, since the reference returned here outlives the call; null, so it fails the callers'
    // type checks.
    static const Json::Value absent;
    return parameter.isObject() && parameter.isMember(name) ? parameter[name] : absent;
}

}  // namespace

Json::Value SimArrayOf(const Json::Value &parameter, const char *name) {
    const Json::Value &member = MemberOf(parameter, name);
    return member.isArray() ? member : Json::Value(Json::arrayValue);
}

std::string SimTextOf(const Json::Value &parameter, const char *name) {
    const Json::Value &member = MemberOf(parameter, name);
    return member.isString() ? member.asString() : std::string();
}

int SimIntOf(const Json::Value &parameter, const char *name, int fallback) {
    const Json::Value &member = MemberOf(parameter, name);
    return member.isInt() ? member.asInt() : fallback;
}
