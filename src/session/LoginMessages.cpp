// What the session itself sends to the gateway's client management: logins and keep-alives.
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/Text.h"

namespace {

// The user name is converted to UTF-8 for the JSON text, while the password goes in as it was
// given.
std::string LoginText(bool bFull, const std::string &user, const std::string &password) {
    Json::Value message(Json::objectValue);
    message["module"] = "cmanm";
    message["operation"] = bFull ? "clientlogin" : "reclientlogin";
    message["parameter"]["key"] = password;
    message["parameter"]["user"] = AnsiToUtf8String(user);
    return WriteCompactJson(message);
}

// The text never changes, so it is built on the first call and shared by reference afterwards.
// Initialisation of a local static is thread-safe, so two threads may make the first call
// together.
const std::string &KeepAliveText() {
    static const std::string text = [] {
        Json::Value message(Json::objectValue);
        message["module"] = "cmanm";
        message["operation"] = "keeplive";
        return WriteCompactJson(message);
    }();
    return text;
}

}  // namespace

int32_t CTarvo::SendLoginMessage(bool bFull) {
    std::string user, password;
    GetCredentials(user, password);
    const std::string text = LoginText(bFull, user, password);
    int32_t result;
    {
        // Registrations queued from here on reach the gateway after this login.
        CAutoLock step(&m_Registrations.StepLock());
        // Clearing and queuing share one hold of the step lock. A registration step running
        // between them would be counted as queued since the login although its frame went out
        // ahead of it, and the replay would then skip it.
        m_Registrations.ForgetQueued();
        result = SendSessionRequest(SESSION_LOGIN, Json::Value(), SVRTYPE_CG, text);
    }
    if (result != RC_OK) DebugLog("SendLoginMessage failed when reconnect!", result);
    return result;
}

void CTarvo::SendLogin() {
    m_Login.EndSilence();
    SendLoginMessage(m_Login.IsFullLogin());
}

void CTarvo::KeepAlive() {
    if (m_nState != STATE_CONNECTED || GetLoginStatus() != LOGIN_OK || !m_Login.IsKeepAliveOn()) return;
    SendJsonPacket(SVRTYPE_CG, 0, KeepAliveText());
}
