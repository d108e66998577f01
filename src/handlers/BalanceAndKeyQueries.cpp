#include "handlers/BalanceAndKeyQueries.h"

#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"
#include "web/Discovery.h"

namespace {

Json::Value ErrorOnly(int32_t code) {
    Json::Value answer(Json::objectValue);
    answer["errorcode"] = code;
    return answer;
}

}  // namespace

void CBlanceInfor::Query() {
    std::string host;
    uint16_t port = 0;
    ParamAddress(host, port);
    if (!host.empty() && port != 0) {
        Json::Value answer;
        // A failure leaves {"errorcode"} there, with the cause of a refused answer.
        Get(ServerUrl(UsesTls(true), host, port, kBalancePath), nullptr, answer);
        OnResponse(answer);
        return;
    }
    Json::Value result = ErrorOnly(RC_OK);
    const Json::Value table = Session().GetAddrTable();
    // Delivered as the payload: the application gets the table itself.
    result["response"] = table.isNull() ? Json::Value("{}") : table;
    result["key"] = GetKey();
    OnResponse(result);
}

void CGetLoginKey::Query() {
    const Json::Value &param = Param();
    std::string user, password;
    ReadText(param, "username", user);
    ReadText(param, "password", password);
    if (user.empty()) Session().GetCredentials(user, password);
    std::string host;
    uint16_t port = 0;
    ParamAddress(host, port);
    if (!host.empty() && port != 0) {
        const std::string url = ServerUrl(UsesTls(true), host, port, WebKeyPath(user, password));
        Json::Value answer;
        Get(url, nullptr, answer);
        OnResponse(answer);
        return;
    }
    Json::Value result = ErrorOnly(RC_OK);
    result["data"] = Session().GetWebKey();
    OnResponse(result);
}
