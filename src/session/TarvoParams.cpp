// The session's parameters and saved registrations, each read and written under m_csParam.
#include "session/Tarvo.h"

// Address and port change under one lock, so GetGateAddress can't pair a new address with an old
// port. The other paired setters here follow the same rule.
void CTarvo::SetGateAddress(const std::string &ip, uint16_t port) {
    CAutoLock guard(&m_csParam);
    m_strGateIP = ip;
    m_nGatePort = port;
}

void CTarvo::GetGateAddress(std::string &ip, uint16_t &port) {
    CAutoLock guard(&m_csParam);
    ip = m_strGateIP;
    port = m_nGatePort;
}

void CTarvo::SetLoginAddress(const std::string &ip, uint16_t port) {
    CAutoLock guard(&m_csParam);
    m_strLoginIP = ip;
    m_nLoginPort = port;
}

void CTarvo::SetCredentials(const std::string &user, const std::string &password) {
    CAutoLock guard(&m_csParam);
    m_strUserName = user;
    m_strPassword = password;
}

void CTarvo::GetCredentials(std::string &user, std::string &password) {
    CAutoLock guard(&m_csParam);
    user = m_strUserName;
    password = m_strPassword;
}

// The result is copied before the guard releases the lock, so a later SetCredentials can't change
// the caller's text.
std::string CTarvo::GetUserName() {
    CAutoLock guard(&m_csParam);
    return m_strUserName;
}

void CTarvo::SetDefaultCallback(TARVO_CALLBACK callback, uintptr_t userData) {
    CAutoLock guard(&m_csParam);
    m_pfnCallback = callback;
    m_nUserData = userData;
}

// The lock covers the copying only: a pair fetched just before SetDefaultCallback replaces it can
// still be used afterwards.
void CTarvo::GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) {
    CAutoLock guard(&m_csParam);
    callback = m_pfnCallback;
    userData = m_nUserData;
}

void CTarvo::SetLoginStatus(int32_t status) {
    CAutoLock guard(&m_csParam);
    m_nLoginStatus = status;
    // The status is stored first, so a waiter woken here that reads it finds the new value.
    m_condLogin.Broadcast();
}

int32_t CTarvo::GetLoginStatus() {
    CAutoLock guard(&m_csParam);
    return m_nLoginStatus;
}

void CTarvo::SetWebKey(const std::string &key) {
    CAutoLock guard(&m_csParam);
    m_strWebKey = key;
}

std::string CTarvo::GetWebKey() {
    CAutoLock guard(&m_csParam);
    return m_strWebKey;
}

void CTarvo::SetLoginAnswer(const Json::Value &answer) {
    CAutoLock guard(&m_csParam);
    m_jLoginAnswer = answer;
}

void CTarvo::SetLoginOutcome(const Json::Value &answer, int32_t status) {
    CAutoLock guard(&m_csParam);
    m_jLoginAnswer = answer;
    // SetLoginStatus takes m_csParam again while this guard holds it, so the lock must admit the
    // same thread twice. Holding it throughout means a reader that sees the new status also finds
    // its answer.
    SetLoginStatus(status);
}

Json::Value CTarvo::GetLoginAnswer() {
    CAutoLock guard(&m_csParam);
    return m_jLoginAnswer;
}

Json::Value CTarvo::GetAddrTable() {
    CAutoLock guard(&m_csParam);
    return m_jAddrTable;
}

void CTarvo::SetRecvAlarmReg(const Json::Value &message) {
    CAutoLock guard(&m_csParam);
    m_jRecvAlarmReg = message;
}

Json::Value CTarvo::GetRecvAlarmReg() {
    CAutoLock guard(&m_csParam);
    return m_jRecvAlarmReg;
}

void CTarvo::SetOffAlarmQuery(const Json::Value &message) {
    CAutoLock guard(&m_csParam);
    m_jOffAlarmQuery = message;
}

Json::Value CTarvo::GetOffAlarmQuery() {
    CAutoLock guard(&m_csParam);
    return m_jOffAlarmQuery;
}

void CTarvo::SetGpsSub(const Json::Value &message) {
    CAutoLock guard(&m_csParam);
    m_jGpsSub = message;
}

Json::Value CTarvo::GetGpsSub() {
    CAutoLock guard(&m_csParam);
    return m_jGpsSub;
}

// Independent of the saved message: SetGpsSub leaves this flag alone, and another thread may run
// between the two calls.
void CTarvo::SetGpsSubActive(bool bActive) {
    CAutoLock guard(&m_csParam);
    m_bGpsSub = bActive;
}

bool CTarvo::IsGpsSubActive() {
    CAutoLock guard(&m_csParam);
    return m_bGpsSub;
}

void CTarvo::SetPushReg(const Json::Value &message) {
    CAutoLock guard(&m_csParam);
    m_jPushReg = message;
}

Json::Value CTarvo::GetPushReg() {
    CAutoLock guard(&m_csParam);
    return m_jPushReg;
}

void CTarvo::SetPushActive(bool bActive) {
    CAutoLock guard(&m_csParam);
    m_bPush = bActive;
}

bool CTarvo::IsPushActive() {
    CAutoLock guard(&m_csParam);
    return m_bPush;
}

bool CTarvo::IsDevOnline() {
    CAutoLock guard(&m_csParam);
    return m_bDevOnline;
}

void CTarvo::GetDevOnlineCallback(TARVO_CALLBACK &callback, uintptr_t &userData) {
    CAutoLock guard(&m_csParam);
    // Both lines test the same pointer, so callback and user data come from the same pair. With no
    // device-online callback set, m_nDevOnlineUserData is ignored even if it is nonzero.
    callback = m_pfnDevOnlineCB ? m_pfnDevOnlineCB : m_pfnCallback;
    userData = m_pfnDevOnlineCB ? m_nDevOnlineUserData : m_nUserData;
}

// Takes no lock and returns a reference to the member itself, so callers must hold m_csParam for
// as long as they use it, as ReadRedoMark and WriteRedoMark do.
bool &CTarvo::RedoMark(ERedoMark mark) {
    switch (mark) {
    case REDO_DEV_ONLINE: return m_bRedoDevOnline;
    case REDO_GPS: return m_bRedoGps;
    case REDO_PUSH: return m_bRedoPush;
    // Leaves the switch for the final return, which also catches values outside the enumeration,
    // so the reference is valid for any mark.
    case REDO_RECV_ALARM: break;
    }
    return m_bRedoRecvAlarm;
}

bool CTarvo::ReadRedoMark(ERedoMark mark) {
    CAutoLock guard(&m_csParam);
    return RedoMark(mark);
}

void CTarvo::WriteRedoMark(ERedoMark mark, bool bValue) {
    CAutoLock guard(&m_csParam);
    RedoMark(mark) = bValue;
}

void CTarvo::SetConnectEnabled(bool bEnabled) {
    m_bConnectEnabled = bEnabled;
    // Signalled after the flag is set, so a thread woken by it finds connecting enabled. Disabling
    // wakes nobody.
    if (bEnabled) m_Wake.Signal();
}
