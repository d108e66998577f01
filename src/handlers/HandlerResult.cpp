/*
 * Finds the payload inside the caller's own answer, so the reference lasts only as long as that
 * answer does.
 */
#include "handlers/HandlerResult.h"

#include "tarvo/TarvoLib.h"

namespace {

bool IsObjectOrNull(const Json::Value &value) { return value.isObject() || value.isNull(); }

}  // namespace

Json::Value &PayloadOf(Json::Value &answer) {
    if (!IsObjectOrNull(answer)) return answer;
    Json::Value &response = answer["response"];
    return response.isNull() ? answer : response;
}

int32_t ResultCodeOf(Json::Value &payload) {
    if (!IsObjectOrNull(payload)) return 0;
    const Json::Value &code = payload["errorcode"];
    if (code.isBool()) return code.asBool() ? 1 : 0;
    // isInt also accepts a real such as 5.0, hence the type test: 5 gives 5, while 5.0 and
    // 3000000000 give 0.
    const bool bInteger = code.type() == Json::intValue || code.type() == Json::uintValue;
    if (bInteger && code.isInt()) return code.asInt();
    return 0;
}

Json::Value TimeoutError() {
    Json::Value error(Json::objectValue);
    error["errorcode"] = RC_TIMEOUT;
    error["errorcause"] = "waitting timeout!";
    return error;
}
