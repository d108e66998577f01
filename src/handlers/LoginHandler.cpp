#include "handlers/LoginHandler.h"

#include <cstring>

#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/Json.h"

CLoginHandler::CLoginHandler(uint32_t sn)
    : CIfHandler(sn), m_nLoginResult(RC_OK), m_bOutcomeTaken(false) {}

void CLoginHandler::OnTimeout() {
    if (!IsTimedOut() && !IsClosed()) Session().ReportLoginTimeout();
    CIfHandler::OnTimeout();
}

int32_t CLoginHandler::GetResult(char *pBuffer, uint32_t nSize, int32_t *) {
    std::string text;
    {
        CAutoLock guard(&m_csLogin);
        if (!m_bOutcomeTaken) {
            if (IsTimedOut()) return RC_TIMEOUT;
            // The answer that reached this handler by its SN is the session's to judge.
            const int32_t status = Session().GetLoginStatus();
            if (status != LOGIN_OK && status != LOGIN_REFUSED) return RC_NO_RESULT;
            m_jOutcome = Session().GetLoginAnswer();
            m_nLoginResult = status == LOGIN_OK ? RC_OK : RC_FAILED;
            m_bOutcomeTaken = true;
            m_bAnswered = true;
            NotifyWaiters();
        }
        if (pBuffer && nSize) text = WriteCompactJson(m_jOutcome);
    }
    if (pBuffer && nSize) {
        if (text.size() >= nSize) return RC_BUFFER_SMALL;
        memcpy(pBuffer, text.c_str(), text.size() + 1);
    }
    return m_nLoginResult;
}
