/*
 * Records how connects and logins end, and copies the totals and last failures out as one
 * SSessionHistory. An event that only raises a count touches an atomic and takes no lock; one that
 * leaves a code or a text behind also takes m_csLast, which Read holds for its whole copy. A
 * refused login's answer passes through MaskAnswer before it is stored, so Read hands out the
 * masked text.
 */
#include "session/SessionCounters.h"

#include "support/Json.h"
#include "support/Secrets.h"
#include "support/Text.h"

namespace {

// Secret members masked at every depth, and the password wherever a text repeats it.
void MaskAnswer(Json::Value &value, const std::string &password) {
    // Text is searched, not just compared: with the password "abc", "user abc refused" keeps its
    // other words and loses only "abc". An empty password gives nothing to search for.
    if (value.isString() && !password.empty()) {
        std::string text = value.asString();
        ReplaceAll(text, password, kSecretMask);
        value = text;
        return;
    }
    MaskSecretMembers(value);
    // Members are taken by reference, so each replacement lands in the tree itself; the recursion
    // ends at values that hold no others.
    if (value.isObject() || value.isArray())
        for (Json::Value &member : value) MaskAnswer(member, password);
}

}  // namespace

void CSessionCounters::CountConnectFailed(int64_t code, const std::string &why) {
    CAutoLock guard(&m_csLast);
    m_nConnectErrorCode = code;
    m_strConnectError = why;
    Add(m_nConnectsFailed, 1);
}

void CSessionCounters::CountLoginAccepted(bool bRelogin) {
    // A success leaves the last refusal's record standing until another refusal replaces it or
    // Reset clears it.
    Add(bRelogin ? m_nReloginsAccepted : m_nLoginsAccepted, 1);
}

void CSessionCounters::CountLoginRefused(bool bRelogin, int32_t errorCode,
                                         const Json::Value &answer, const std::string &password) {
    // Masking works on a copy, since the caller's answer is const, and is finished before the lock
    // is taken, which then covers only short assignments.
    Json::Value shown = answer;
    MaskAnswer(shown, password);
    std::string text = WriteCompactJson(shown);
    text.pop_back();  // the writer's newline
    CAutoLock guard(&m_csLast);
    m_nLoginErrorCode = errorCode;
    m_bLoginErrorRelogin = bRelogin;
    m_strLoginError = text;
    Add(bRelogin ? m_nReloginsRefused : m_nLoginsRefused, 1);
}

void CSessionCounters::NoteTlsRefusal(const std::string &text) {
    CAutoLock guard(&m_csLast);
    m_strTlsRefusal = text;
}

SSessionHistory CSessionCounters::Read() const {
    SSessionHistory history;
    const auto read = [](const std::atomic<uint64_t> &counter) {
        return counter.load(std::memory_order_relaxed);
    };
    // A failure's count and its record change together, under the lock.
    CAutoLock guard(&m_csLast);
    history.nConnectsMade = read(m_nConnectsMade);
    history.nConnectsLost = read(m_nConnectsLost);
    history.nConnectsFailed = read(m_nConnectsFailed);
    history.nLoginsAccepted = read(m_nLoginsAccepted);
    history.nLoginsRefused = read(m_nLoginsRefused);
    history.nReloginsAccepted = read(m_nReloginsAccepted);
    history.nReloginsRefused = read(m_nReloginsRefused);
    history.nFramesIn = read(m_nFramesIn);
    history.nBytesIn = read(m_nBytesIn);
    history.nFramesOut = read(m_nFramesOut);
    history.nBytesOut = read(m_nBytesOut);
    // The strings are copied under the lock because another thread may be assigning them.
    history.nConnectErrorCode = m_nConnectErrorCode;
    history.strConnectError = m_strConnectError;
    history.nLoginErrorCode = m_nLoginErrorCode;
    history.bLoginErrorRelogin = m_bLoginErrorRelogin;
    history.strLoginError = m_strLoginError;
    history.strTlsRefusal = m_strTlsRefusal;
    return history;
}

void CSessionCounters::Reset() {
    for (std::atomic<uint64_t> *counter :
         {&m_nConnectsMade, &m_nConnectsLost, &m_nConnectsFailed, &m_nLoginsAccepted,
          &m_nLoginsRefused, &m_nReloginsAccepted, &m_nReloginsRefused, &m_nFramesIn,
          &m_nBytesIn, &m_nFramesOut, &m_nBytesOut})
        counter->store(0, std::memory_order_relaxed);
    CAutoLock guard(&m_csLast);
    m_nConnectErrorCode = 0;
    m_strConnectError.clear();
    m_nLoginErrorCode = 0;
    m_bLoginErrorRelogin = false;
    m_strLoginError.clear();
    m_strTlsRefusal.clear();
}
