#include "handlers/BalanceAndKeyQueries.h"

#include "session/Tarvo.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"
#include "web/UrlEncode.h"

namespace {

const char kBalancePath[] = "/serversforclient/BalanceServer.ashx?did=bbb";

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
        const int32_t code = Get(ServerUrl(host, port, kBalancePath), nullptr, answer);
        OnResponse(code == RC_OK ? answer : ErrorOnly(code));
        return;
    }
    Json::Value result = ErrorOnly(RC_OK);
    const Json::Value table = GetTarvo().GetAddrTable();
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
    if (user.empty()) GetTarvo().GetCredentials(user, password);
    std::string host;
    uint16_t port = 0;
    ParamAddress(host, port);
    if (!host.empty() && port != 0) {
        // Encoded as components, so neither value can add a parameter or end the query.
        const std::string url =
            ServerUrl(host, port, "/key?username=" + UrlEncodeComponent(user) +
                                      "&password=" + UrlEncodeComponent(password));
        Json::Value answer;
        const int32_t code = Get(url, nullptr, answer);
        OnResponse(code == RC_OK ? answer : ErrorOnly(code));
        return;
    }
    Json::Value result = ErrorOnly(RC_OK);
    result["data"] = GetTarvo().GetWebKey();
    OnResponse(result);
}
