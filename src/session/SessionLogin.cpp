// The session's login: "loginserver" stored and started, the wait for its outcome, the login
// and keep-alive messages it sends to the gateway's client management, and a login left
// unanswered.
#include <algorithm>
#include <cstring>

#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "support/Text.h"

namespace {

std::string LoginText(bool bFull, const std::string &user, const std::string &password) {
    Json::Value message(Json::objectValue);
    message["module"] = "cmanm";
    message["operation"] = bFull ? "clientlogin" : "reclientlogin";
    message["parameter"]["key"] = password;
    message["parameter"]["user"] = AnsiToUtf8String(user);
    return WriteCompactJson(message);
}

const std::string &KeepAliveText() {
    static const std::string text = [] {
        Json::Value message(Json::objectValue);
        message["module"] = "cmanm";
        message["operation"] = "keeplive";
        return WriteCompactJson(message);
    }();
    return text;
}

const uint64_t kWaitUnitMs = 1100;

}  // namespace

int32_t CTarvo::StartLogin(const Json::Value &command, SLoginWait &wait) {
    const Json::Value &param = ParamOf(command);
    std::string host;
    int32_t port = 0;
    // A port that no connection can use counts as absent.
    if (!ReadText(param, "svrip", host) || !ReadInt(param, "svrport", port) || port < 0 ||
        port > 0xFFFF)
        return RC_BAD_COMMAND;
    SSessionOptions options;
    options.m_strLoginIP = host;
    options.m_nLoginPort = uint16_t(port);
    ReadInt(param, "conntype", options.m_nConnType);
    ReadText(param, "username", options.m_strUserName);
    ReadText(param, "password", options.m_strPassword);
    ReadInt(param, "sdktype", options.m_nSdkType);
    int32_t tls = 0;
    ReadInt(param, "tls", tls);
    options.m_bTls = tls != 0;
    int32_t webTls = 0;
    ReadInt(param, "webtls", webTls);
    options.m_bWebTls = webTls != 0;
    ReadText(param, "tlscafile", options.m_strTlsCaFile);
    ReadText(param, "tlsname", options.m_strTlsName);
    // "timeout" counts units of 1.1 seconds here.
    const SRequestOptions request = ReadRequestOptions(command);
    options.m_pfnCallback = reinterpret_cast<TARVO_CALLBACK>(request.nCallback);
    options.m_nUserData = request.nUserData;
    if (request.nAnswerLimit) options.m_nWebAnswerLimit = request.nAnswerLimit;
    wait.bBlock = request.bBlock;
    wait.nUnits = request.nWait;
    MarkLoginWait(wait);
    uint32_t queueMessages = 0, queueBytes = 0;
    ReadUInt(param, "cbqueuemsgs", queueMessages);
    ReadUInt(param, "cbqueuebytes", queueBytes);

    SetOptions(options);
    SetCallbackQueueLimits(queueMessages, queueBytes);
    SetGateAddress(host, uint16_t(port));
    SetLoginStatus(LOGIN_REQUESTED);
    SetFullLogin(true);
    // Attempts are allowed only once the start has asked for a new connection: a thread that
    // waited for them then connects once, with these parameters.
    Start();
    EnableConnectsUnlessRefused();
    return RC_OK;
}

int32_t CTarvo::WaitForLogin(const SLoginWait &wait, char *pOutBuf, uint32_t nOutBufSize) {
    // Each unit is spent before it is counted: a wait of 0 units or fewer still lasts one.
    const uint64_t limitMs = uint64_t(std::max(wait.nUnits, 1)) * kWaitUnitMs;
    Json::Value answer;
    const int32_t status = m_Login.WaitForOutcome(limitMs, wait.nStopsSeen, answer);
    if (status == LOGIN_OK) return RC_OK;
    // The stop has left attempts as it wanted them.
    if (status != LOGIN_REFUSED && m_Login.Stops() != wait.nStopsSeen) return RC_NOT_CONNECTED;
    if (status != LOGIN_REFUSED) {
        SetConnectEnabled(false);
        return RC_TIMEOUT;
    }
    if (pOutBuf && nOutBufSize) {
        const std::string text = WriteCompactJson(answer);
        if (text.size() >= nOutBufSize) return RC_BUFFER_SMALL;
        memcpy(pOutBuf, text.c_str(), text.size() + 1);
    }
    const Json::Value &code = MemberOf(answer, "errorcode");
    const bool bInteger = code.type() == Json::intValue || code.type() == Json::uintValue;
    return bInteger && code.asLargestInt() == RC_LOGIN_REJECTED ? RC_LOGIN_REJECTED : RC_FAILED;
}

int32_t CTarvo::SendLoginMessage(bool bFull) {
    std::string user, password;
    GetCredentials(user, password);
    const std::string text = LoginText(bFull, user, password);
    int32_t result;
    {
        // Registrations queued from here on reach the gateway after this login.
        CAutoLock step(&m_Registrations.StepLock());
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
    if (m_nState != STATE_CONNECTED || GetLoginStatus() != LOGIN_OK || !m_Login.IsKeepAliveOn())
        return;
    SendJsonPacket(SVRTYPE_CG, 0, KeepAliveText());
}

void CTarvo::ReportLoginTimeout() {
    if (GetLoginStatus() != LOGIN_REQUESTED) return;
    Json::Value error(Json::objectValue);
    error["errorcause"] = "login timeout!";
    error["errorcode"] = 1;
    PostJsonNotice(*this, CB_LOGIN_FAILED, error);
}
