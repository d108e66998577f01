#include "session/SessionOptions.h"

void CSessionOptions::Set(const SSessionOptions &options) {
    CAutoLock guard(&m_csParam);
    m_Options = options;
}

SSessionOptions CSessionOptions::Get() const {
    CAutoLock guard(&m_csParam);
    return m_Options;
}

void CSessionOptions::GetCredentials(std::string &user, std::string &password) const {
    CAutoLock guard(&m_csParam);
    user = m_Options.m_strUserName;
    password = m_Options.m_strPassword;
}

std::string CSessionOptions::UserName() const {
    CAutoLock guard(&m_csParam);
    return m_Options.m_strUserName;
}

void CSessionOptions::GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) const {
    CAutoLock guard(&m_csParam);
    callback = m_Options.m_pfnCallback;
    userData = m_Options.m_nUserData;
}

int32_t CSessionOptions::SdkType() const {
    CAutoLock guard(&m_csParam);
    return m_Options.m_nSdkType;
}

uint32_t CSessionOptions::WebAnswerLimit() const {
    CAutoLock guard(&m_csParam);
    return m_Options.m_nWebAnswerLimit;
}

bool CSessionOptions::WebTls(SWebTls &tls) const {
    CAutoLock guard(&m_csParam);
    tls = SWebTls();
    tls.strCaFile = m_Options.m_strTlsCaFile;
    return m_Options.m_bWebTls;
}
