#include "web/Discovery.h"

#include <cstring>

#include "support/Json.h"
#include "support/Log.h"
#include "web/HttpResponse.h"
#include "web/HttpUrl.h"
#include "web/JsonRequest.h"
#include "web/UrlEncode.h"
#include "web/WebRequest.h"

const char kBalancePath[] = "/serversforclient/BalanceServer.ashx?did=bbb";

namespace {

const uint32_t kBalanceTimeoutMs = 25000;
const uint32_t kKeyTimeoutMs = 18000;
// The balance server's way of saying "on my own host".
const char kOwnHost[] = "0.0.0.0";

// The table's member of each service type, types 1 to 8 in order.
const char *const kServiceMembers[] = {"search", "addrdata", "msg",       "ads",
                                       "evidence", "wcms",   "remoteset", "clientgate"};
// Derived from the list, so the range check in FindService follows when a member is added. The
// order is fixed by the type numbers, so a new member belongs at the end.
const uint32_t kServiceTypes = sizeof kServiceMembers / sizeof kServiceMembers[0];


}  // namespace

std::string WebKeyPath(const std::string &user, const std::string &password) {
    return "/key?username=" + UrlEncodeComponent(user) +
           "&password=" + UrlEncodeComponent(password);
}

bool QueryServiceTable(const std::string &host, uint16_t port, const SWebTls *pTls,
                       const std::atomic<bool> *pStop, uint32_t nAnswerLimit, Json::Value &table,
                       std::string &failure) {
    failure.clear();
    const std::string url = HttpBase(pTls != nullptr, host, port) + kBalancePath;
    SWebRequestOption option;
    option.bBlock = false;
    option.dwTimeout = kBalanceTimeoutMs;
    option.pbStop = pStop;
    option.bounds = {nAnswerLimit, kBalanceTimeoutMs};
    if (pTls) option.tls = *pTls;
    std::string response;
    const EWebOutcome outcome = RunWebRequest(url.c_str(), response, option);
    if (outcome != WEB_ANSWERED) {
        if (outcome == WEB_TLS_REFUSED) failure = response;
        DebugLog("Balance server connect failed!");
        return false;
    }
    std::string body;
    if (!ParseHttpResponse(response, body)) {
        DebugLog("Read chunk failed!");
        return false;
    }
    if (!ParseJson(body, table)) {
        DebugLog("Balance parse result failed!", body);
        return false;
    }
    return true;
}

bool QueryWebKey(const std::string &host, uint16_t port, const SWebTls *pTls,
                 const std::string &user, const std::string &password,
                 const std::atomic<bool> *pStop, uint32_t nAnswerLimit, Json::Value &answer,
                 std::string &failure) {
    failure.clear();
    const std::string url = HttpBase(pTls != nullptr, host, port) + WebKeyPath(user, password);
    SWebRequestOption option;
    option.bBlock = false;
    option.dwTimeout = kKeyTimeoutMs;
    option.bFormType = false;
    option.pbStop = pStop;
    option.bounds = {nAnswerLimit, kKeyTimeoutMs};
    if (pTls) option.tls = *pTls;
    Json::Value error;
    EWebOutcome outcome = WEB_FAILED;
    if (GetJsonRequest(url.c_str(), answer, error, option, &outcome)) return true;
    if (outcome == WEB_TLS_REFUSED) ReadText(error, "errorcause", failure);
    return false;
}

bool FindService(const Json::Value &table, uint32_t type, const std::string &balanceHost,
                 std::string &host, uint16_t &port) {
    // Type 0 has to be refused here, since the index below is type - 1: type 3 reads entry 2,
    // "msg", and type 8 the last entry, "clientgate".
    if (!table.isObject() || type < 1 || type > kServiceTypes) return false;
    const char *member = kServiceMembers[type - 1];
    // The lookup takes the name as a begin and end pointer and gives null for an absent member; ip
    // and number then keep their empty and zero values.
    const Json::Value *service = table.find(member, member + strlen(member));
    std::string ip;
    int32_t number = 0;
    if (service) {
        ReadText(*service, "ip", ip);
        ReadInt(*service, "port", number);
    }
    // A host that is not plain counts as missing.
    if (!IsPlainHost(ip)) ip.clear();
    host = ip == kOwnHost ? balanceHost : ip;
    port = uint16_t(number);
    // True says only that the lookup was possible; a caller must still check for an empty host.
    return true;
}
