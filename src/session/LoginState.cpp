// What the session has learnt: the gateway address in use, the login's outcome, the web key
// and the balance server's service table, each under m_csLogin.
#include "session/Tarvo.h"

// Address and port change under one lock, so GetGateAddress cannot return the address of one
// server with the port of another.
void CTarvo::SetGateAddress(const std::string &ip, uint16_t port) {
    CAutoLock guard(&m_csLogin);
    m_strGateIP = ip;
    m_nGatePort = port;
}

void CTarvo::GetGateAddress(std::string &ip, uint16_t &port) {
    CAutoLock guard(&m_csLogin);
    ip = m_strGateIP;
    port = m_nGatePort;
}

void CTarvo::SetLoginStatus(int32_t status) {
    CAutoLock guard(&m_csLogin);
    m_nLoginStatus = status;
    // WaitForLogin rereads the status under this same lock after each wake-up, so a change cannot
    // slip between its test and its wait.
    m_condLogin.Broadcast();
}

int32_t CTarvo::GetLoginStatus() {
    CAutoLock guard(&m_csLogin);
    return m_nLoginStatus;
}

void CTarvo::SetWebKey(const std::string &key) {
    CAutoLock guard(&m_csLogin);
    m_strWebKey = key;
}

std::string CTarvo::GetWebKey() {
    CAutoLock guard(&m_csLogin);
    return m_strWebKey;
}

void CTarvo::SetLoginOutcome(const Json::Value &answer, int32_t status) {
    CAutoLock guard(&m_csLogin);
    m_jLoginAnswer = answer;
    // SetLoginStatus takes m_csLogin again, which relies on a lock its owner may re-enter. Answer
    // and status change in one hold, so a waiter that sees LOGIN_REFUSED copies the answer
    // belonging to it.
    SetLoginStatus(status);
}

Json::Value CTarvo::GetLoginAnswer() {
    CAutoLock guard(&m_csLogin);
    return m_jLoginAnswer;
}

Json::Value CTarvo::GetAddrTable() {
    CAutoLock guard(&m_csLogin);
    return m_jAddrTable;
}

void CTarvo::SetConnectEnabled(bool bEnabled) {
    m_bConnectEnabled = bEnabled;
    if (bEnabled) m_Wake.Signal();
}

void CTarvo::EnableConnectsUnlessRefused() {
    // The lock spans test and enabling, so a refusal cannot be recorded between the two.
    CAutoLock guard(&m_csLogin);
    if (m_nLoginStatus != LOGIN_REFUSED) SetConnectEnabled(true);
}
