// Server discovery on the session's side: the service table and the web key it keeps, and a
// refused key taken as a refused login.
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "web/Discovery.h"

namespace {

// The one refusal code that reaches the application as it is; every other becomes 3.
const int32_t kKeyRefusedAsIs = 2;
const int32_t kKeyRefusedOther = 3;
const int32_t kSdkTypeWithoutKey = 1;

}  // namespace

bool CTarvo::QueryBalanceServer() {
    const SSessionOptions options = GetOptions();
    // The balance server is the login address: "tlsname" names what its certificate holds.
    SWebTls tls;
    tls.strCaFile = options.m_strTlsCaFile;
    tls.strName = options.m_strTlsName;
    Json::Value table;
    std::string refusal;
    const bool bAnswered =
        QueryServiceTable(options.m_strLoginIP, options.m_nLoginPort,
                          options.m_bWebTls ? &tls : nullptr, &m_bStopThreads,
                          options.m_nWebAnswerLimit, table, refusal);
    NoteDiscoveryRefusal("balance server", refusal);
    if (!bAnswered) return false;
    // Anything but an object is no table: the one loaded before stays in use.
    if (table.isObject()) m_Login.SwapAddrTable(table);
    if (GetQueryKey(nullptr)) return true;
    if (options.m_nSdkType == kSdkTypeWithoutKey) return true;
    DebugLog("GetQueryKey failed!");
    return false;
}

bool CTarvo::GetQueryKey(const std::atomic<bool> *pStop) {
    std::string host;
    uint16_t port = 0;
    if (!GetServiceAddress(SERVICE_ADDRDATA, host, port)) return false;
    const SSessionOptions options = GetOptions();
    const bool bKeyOptional = options.m_nSdkType == kSdkTypeWithoutKey;
    if (bKeyOptional && options.m_strUserName.empty()) return true;
    // No data service in the table: there is nobody to ask.
    if (host.empty()) return false;
    SWebTls tls;
    const bool bTls = GetWebTls(tls);
    Json::Value answer;
    std::string refusal;
    const bool bAnswered =
        QueryWebKey(host, port, bTls ? &tls : nullptr, options.m_strUserName,
                    options.m_strPassword, pStop ? pStop : &m_bStopThreads,
                    options.m_nWebAnswerLimit, answer, refusal);
    NoteDiscoveryRefusal("data service", refusal);
    if (!bAnswered) return false;

    int32_t code = 0;
    ReadInt(answer, "errorcode", code);
    if (code != 0) {
        DebugLog("login web query failed:", code);
        if (bKeyOptional) return true;
        // The answer is kept as it came; the application hears 2 or 3.
        SetLoginOutcome(answer, LOGIN_REFUSED);
        answer["errorcode"] = code == kKeyRefusedAsIs ? kKeyRefusedAsIs : kKeyRefusedOther;
        PostJsonNotice(CB_LOGIN_FAILED, answer);
        return false;
    }
    std::string key;
    ReadText(answer, "data", key);
    if (key.empty()) return false;
    SetWebKey(key);
    DebugLog("Init query web key success:");
    return true;
}

void CTarvo::NoteDiscoveryRefusal(const char *what, const std::string &refusal) {
    if (!refusal.empty()) m_Counters.NoteTlsRefusal(std::string(what) + ": " + refusal);
}

bool CTarvo::GetServiceAddress(uint32_t type, std::string &host, uint16_t &port) {
    const std::string balanceHost = GetOptions().m_strLoginIP;
    return m_Login.FindService(type, balanceHost, host, port);
}
