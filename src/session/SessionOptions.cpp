// The session options: set as a whole by "loginserver", read by the session's threads and
// the handlers, each under m_csParam.
#include "session/Tarvo.h"

void CTarvo::SetOptions(const SSessionOptions &options) {
    CAutoLock guard(&m_csParam);
    m_Options = options;
}

// The copy returned is made before the guard is released, so a SetOptions on another thread cannot
// change it halfway.
SSessionOptions CTarvo::GetOptions() const {
    CAutoLock guard(&m_csParam);
    return m_Options;
}

// Both come from one locked read; two separate reads could pair one login's user with the next
// one's password.
void CTarvo::GetCredentials(std::string &user, std::string &password) {
    CAutoLock guard(&m_csParam);
    user = m_Options.m_strUserName;
    password = m_Options.m_strPassword;
}

std::string CTarvo::GetUserName() {
    CAutoLock guard(&m_csParam);
    return m_Options.m_strUserName;
}

void CTarvo::GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) {
    CAutoLock guard(&m_csParam);
    callback = m_Options.m_pfnCallback;
    userData = m_Options.m_nUserData;
}

int32_t CTarvo::GetSdkType() const {
    CAutoLock guard(&m_csParam);
    return m_Options.m_nSdkType;
}

uint32_t CTarvo::GetWebAnswerLimit() const {
    CAutoLock guard(&m_csParam);
    return m_Options.m_nWebAnswerLimit;
}

// `tls` is reset first, so nothing from the caller's earlier use survives, and the CA file is
// filled in even when the result is false.
bool CTarvo::GetWebTls(SWebTls &tls) const {
    CAutoLock guard(&m_csParam);
    tls = SWebTls();
    tls.strCaFile = m_Options.m_strTlsCaFile;
    return m_Options.m_bWebTls;
}
