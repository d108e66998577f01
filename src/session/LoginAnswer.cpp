// The gateway's answers to the session's logins and keep-alives.
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"

namespace {

const int32_t kDefaultKeepLive = 10;
// A relogin refused with this code is followed by a full login on the same connection.
const int32_t kReloginNeedsFullLogin = 600;

int32_t LoginErrorOf(const Json::Value &response) {
    int32_t error = 0;
    ReadInt(response, "errorcode", error);
    return error;
}

}  // namespace

void CTarvo::OnLoginAnswer(const Json::Value &message, uint16_t) {
    std::string operation;
    ReadText(message, "operation", operation);
    const Json::Value &response = MemberOf(message, "response");
    if (operation == "clientlogin")
        OnFullLoginAnswer(response);
    else if (operation == "reclientlogin")
        OnReloginAnswer(response);
    else if (operation == "keeplive")
        m_Login.EndSilence();
}

void CTarvo::OnFullLoginAnswer(const Json::Value &response) {
    uint32_t clientId = 0;
    ReadUInt(response, "clientid", clientId);
    int32_t keepLive = kDefaultKeepLive;
    ReadInt(response, "keeplive", keepLive);
    const int32_t error = LoginErrorOf(response);

    if (clientId != 0 && error == 0) m_Login.SetClientID(clientId);
    m_Login.SetKeepLive(keepLive);
    m_Login.SetLoggedIn(error == 0);
    // The flags change before the outcome shows: a "loginserver" that follows the outcome
    // sets them again, and must not be undone by this answer. So does the replay: a
    // registration that the application makes once it sees the login accepted goes after it.
    CountLoginAnswer(false, error, response);
    if (error != 0) {
        // The connection stays until the silence check ends it; no attempt follows. Both
        // change under the login lock, against a "loginserver" enabling attempts meanwhile.
        m_Login.Refuse(response);
    } else {
        m_Login.SetFullLogin(false);
        ReplayRegistrations();
        SetLoginOutcome(response, LOGIN_OK);
    }
    LogBoth(LOG_ERROR, std::string("login ") + (error != 0 ? "FAILED" : "OK!") +
                           " ClientID=" + std::to_string(clientId));
    if (error == 0) m_Login.SetKeepAlive(true);
    PostJsonNotice(error == 0 ? CB_LOGIN_OK : CB_LOGIN_FAILED, response);
}

void CTarvo::OnReloginAnswer(const Json::Value &response) {
    const int32_t error = LoginErrorOf(response);
    CountLoginAnswer(true, error, response);
    m_Login.SetLoggedIn(error == 0);
    if (error == 0) {
        SetLoginStatus(LOGIN_OK);
        m_Login.SetKeepAlive(true);
    } else if (error == kReloginNeedsFullLogin) {
        SendLoginMessage(true);
        m_Login.SetKeepAlive(true);
        m_Login.SetFullLogin(true);
        LogBoth(LOG_ERROR, "Relogin failed!600");
    } else {
        m_Login.SetFullLogin(true);
    }
}

void CTarvo::CountLoginAnswer(bool bRelogin, int32_t error, const Json::Value &response) {
    if (error == 0) {
        m_Counters.CountLoginAccepted(bRelogin);
        return;
    }
    // A refusal may repeat what was sent: the password is masked in what is kept of it.
    std::string user, password;
    GetCredentials(user, password);
    m_Counters.CountLoginRefused(bRelogin, error, response, password);
}

void CTarvo::ReportLoginTimeout() {
    if (GetLoginStatus() != LOGIN_REQUESTED) return;
    Json::Value error(Json::objectValue);
    error["errorcause"] = "login timeout!";
    error["errorcode"] = 1;
    PostJsonNotice(CB_LOGIN_FAILED, error);
}
