#include "session/LoginState.h"

#include <algorithm>

#include "session/Session.h"
#include "support/Thread.h"
#include "web/Discovery.h"

namespace {

// A long wait re-checks its time at least this often, so no single timer is long.
const uint64_t kLongestWaitMs = 60000;
const int32_t kDefaultKeepAliveSec = 10;
const int32_t kShortestKeepAliveSec = 5;

}  // namespace

void CLoginState::Reset() {
    CAutoLock guard(&m_csLogin);
    m_strGateIP.clear();
    m_nGatePort = 0;
    m_nLoginStatus = LOGIN_NONE;
    m_strWebKey.clear();
    m_jAddrTable = Json::Value();
    m_jLoginAnswer = Json::Value();
    m_bConnectEnabled = true;
    m_nClientID = 0;
    m_nKeepAliveSec = kDefaultKeepAliveSec;
    m_nIdleSec = 0;
    m_bKeepAlive = false;
    m_bFullLogin = false;
    m_bLoggedIn = false;
}

void CLoginState::SetKeepLive(int32_t keepLive) {
    const int32_t keepAliveSec = keepLive / 2;
    m_nKeepAliveSec = keepAliveSec > 0 ? keepAliveSec : kShortestKeepAliveSec;
}

void CLoginState::EndConnection() {
    m_bKeepAlive = false;
    m_bLoggedIn = false;
}

void CLoginState::SetGateAddress(const std::string &ip, uint16_t port) {
    CAutoLock guard(&m_csLogin);
    m_strGateIP = ip;
    m_nGatePort = port;
}

void CLoginState::GetGateAddress(std::string &ip, uint16_t &port) {
    CAutoLock guard(&m_csLogin);
    ip = m_strGateIP;
    port = m_nGatePort;
}

void CLoginState::SetStatus(int32_t status) {
    CAutoLock guard(&m_csLogin);
    m_nLoginStatus = status;
    m_condLogin.Broadcast();
}

int32_t CLoginState::Status() {
    CAutoLock guard(&m_csLogin);
    return m_nLoginStatus;
}

void CLoginState::SetOutcome(const Json::Value &answer, int32_t status) {
    CAutoLock guard(&m_csLogin);
    m_jLoginAnswer = answer;
    SetStatus(status);
}

void CLoginState::Refuse(const Json::Value &answer) {
    CAutoLock guard(&m_csLogin);
    m_bConnectEnabled = false;
    SetOutcome(answer, LOGIN_REFUSED);
}

uint64_t CLoginState::Stops() {
    CAutoLock guard(&m_csLogin);
    return m_nStops;
}

void CLoginState::CountStop() {
    CAutoLock guard(&m_csLogin);
    ++m_nStops;
    m_condLogin.Broadcast();
}

int32_t CLoginState::WaitForOutcome(uint64_t limitMs, uint64_t stopsSeen, Json::Value &refusal) {
    uint64_t spentMs = 0;
    uint32_t last = GetTick();
    CAutoLock guard(&m_csLogin);
    for (;;) {
        const int32_t status = m_nLoginStatus;
        if (status == LOGIN_OK || status == LOGIN_REFUSED) {
            if (status == LOGIN_REFUSED) refusal = m_jLoginAnswer;
            return status;
        }
        const uint32_t now = GetTick();
        spentMs += now - last;
        last = now;
        if (spentMs >= limitMs || m_nStops != stopsSeen) return status;
        m_condLogin.Wait(m_csLogin, int32_t(std::min(limitMs - spentMs, kLongestWaitMs)));
    }
}

void CLoginState::SetWebKey(const std::string &key) {
    CAutoLock guard(&m_csLogin);
    m_strWebKey = key;
}

std::string CLoginState::WebKey() {
    CAutoLock guard(&m_csLogin);
    return m_strWebKey;
}

Json::Value CLoginState::Answer() {
    CAutoLock guard(&m_csLogin);
    return m_jLoginAnswer;
}

Json::Value CLoginState::AddrTable() {
    CAutoLock guard(&m_csLogin);
    return m_jAddrTable;
}

void CLoginState::SwapAddrTable(Json::Value &table) {
    CAutoLock guard(&m_csLogin);
    m_jAddrTable.swap(table);
}

bool CLoginState::FindService(uint32_t type, const std::string &balanceHost, std::string &host,
                              uint16_t &port) {
    CAutoLock guard(&m_csLogin);
    return ::FindService(m_jAddrTable, type, balanceHost, host, port);
}

bool CLoginState::EnableConnectsUnlessRefused() {
    CAutoLock guard(&m_csLogin);
    if (m_nLoginStatus == LOGIN_REFUSED) return false;
    m_bConnectEnabled = true;
    return true;
}
