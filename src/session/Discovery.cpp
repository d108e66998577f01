// Server discovery: the balance server's service table, the lookup of one service in it, and
// the web query key that the data service hands out for the logged-in user.
#include <cstring>
#include <string>

#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "web/HttpResponse.h"
#include "web/HttpUrl.h"
#include "web/JsonRequest.h"
#include "web/UrlEncode.h"
#include "web/WebRequest.h"

namespace {

const char kBalancePath[] = "/serversforclient/BalanceServer.ashx?did=bbb";
const uint32_t kBalanceTimeoutMs = 25000;
const uint32_t kKeyTimeoutMs = 18000;
// The balance server's way of saying "on my own host".
const char kOwnHost[] = "0.0.0.0";
// The one refusal code that reaches the application as it is; every other becomes 3.
const int32_t kKeyRefusedAsIs = 2;
const int32_t kKeyRefusedOther = 3;
const int32_t kSdkTypeWithoutKey = 1;

// The table's member of each service type, types 1 to 8 in order.
const char *const kServiceMembers[] = {"search", "addrdata", "msg",       "ads",
                                       "evidence", "wcms",   "remoteset", "clientgate"};
const uint32_t kServiceTypes = sizeof kServiceMembers / sizeof kServiceMembers[0];

std::string HttpAddress(const std::string &host, uint16_t port) {
    return "http://" + host + ":" + std::to_string(port);
}

}  // namespace

bool CTarvo::QueryBalanceServer() {
    std::string url;
    {
        CAutoLock guard(&m_csParam);
        url = HttpAddress(m_strLoginIP, m_nLoginPort) + kBalancePath;
    }
    SWebRequestOption option;
    option.bBlock = false;
    option.dwTimeout = kBalanceTimeoutMs;
    option.pbStop = &m_bStopThreads;
    std::string response;
    if (!WebRequest(url.c_str(), response, option)) {
        DebugLog("Balance server connect failed!");
        return false;
    }
    std::string body;
    if (!ParseHttpResponse(response, body)) {
        DebugLog("Read chunk failed!");
        return false;
    }
    Json::Value table;
    if (!ParseJson(body, table)) {
        DebugLog("Balance parse result failed!", body);
        return false;
    }
    // Anything but an object is no table: the one loaded before stays in use.
    if (table.isObject()) {
        CAutoLock guard(&m_csParam);
        m_jAddrTable.swap(table);
    }
    if (GetQueryKey(nullptr)) return true;
    if (m_nSdkType == kSdkTypeWithoutKey) return true;
    DebugLog("GetQueryKey failed!");
    return false;
}

bool CTarvo::GetQueryKey(const std::atomic<bool> *pStop) {
    std::string host;
    uint16_t port = 0;
    if (!GetServiceAddress(SERVICE_ADDRDATA, host, port)) return false;
    std::string user, password;
    GetCredentials(user, password);
    if (m_nSdkType == kSdkTypeWithoutKey && user.empty()) return true;
    // No data service in the table: there is nobody to ask.
    if (host.empty()) return false;
    // Encoded as components, so neither value can add a parameter or end the query.
    const std::string url = HttpAddress(host, port) + "/key?username=" + UrlEncodeComponent(user) +
                            "&password=" + UrlEncodeComponent(password);

    SWebRequestOption option;
    option.bBlock = false;
    option.dwTimeout = kKeyTimeoutMs;
    option.bFormType = false;
    option.pbStop = pStop ? pStop : &m_bStopThreads;
    Json::Value answer, error;
    if (!GetJsonRequest(url.c_str(), answer, error, option)) return false;

    int32_t code = 0;
    ReadInt(answer, "errorcode", code);
    if (code != 0) {
        DebugLog("login web query failed:", code);
        if (m_nSdkType == kSdkTypeWithoutKey) return true;
        // The answer is kept as it came; the application hears 2 or 3.
        SetLoginAnswer(answer);
        SetLoginStatus(LOGIN_REFUSED);
        answer["errorcode"] = code == kKeyRefusedAsIs ? kKeyRefusedAsIs : kKeyRefusedOther;
        TARVO_CALLBACK callback;
        uintptr_t userData;
        GetDefaultCallback(callback, userData);
        const std::string text = WriteCompactJson(answer);
        PostCallback(callback, userData, CB_LOGIN_FAILED, text.c_str(), int32_t(text.size() + 1));
        return false;
    }
    std::string key;
    ReadText(answer, "data", key);
    if (key.empty()) return false;
    SetWebKey(key);
    DebugLog("Init query web key success:");
    return true;
}

bool CTarvo::GetServiceAddress(uint32_t type, std::string &host, uint16_t &port) {
    CAutoLock guard(&m_csParam);
    if (!m_jAddrTable.isObject() || type < 1 || type > kServiceTypes) return false;
    const char *member = kServiceMembers[type - 1];
    const Json::Value *service = m_jAddrTable.find(member, member + strlen(member));
    std::string ip;
    int32_t number = 0;
    if (service) {
        ReadText(*service, "ip", ip);
        ReadInt(*service, "port", number);
    }
    // A host that is not plain counts as missing.
    if (!IsPlainHost(ip)) ip.clear();
    host = ip == kOwnHost ? m_strLoginIP : ip;
    port = uint16_t(number);
    return true;
}
