#include "commands/SessionStateCommand.h"

#include <cstring>
#include <string>

#include "commands/CommandContext.h"
#include "support/Json.h"

namespace {

const int32_t kConnTypeDiscover = 1;

const char *StateName(int32_t state) {
    switch (state) {
    case STATE_IDLE: return "idle";
    case STATE_CONNECTING: return "connecting";
    case STATE_CONNECTED: return "connected";
    default: return "unknown";
    }
}

const char *LoginStatusName(int32_t status) {
    switch (status) {
    case LOGIN_NONE: return "none";
    case LOGIN_REQUESTED: return "requested";
    case LOGIN_OK: return "loggedin";
    case LOGIN_REFUSED: return "refused";
    default: return "unknown";
    }
}

Json::Value Uint(uint64_t n) { return Json::Value(Json::UInt64(n)); }

Json::Value SessionState(CTarvo &session, size_t liveHandlers) {
    Json::Value state(Json::objectValue);
    const int32_t connection = session.GetState();
    state["state"] = connection;
    state["statename"] = StateName(connection);
    const int32_t login = session.GetLoginStatus();
    state["loginstatus"] = login;
    state["loginstatusname"] = LoginStatusName(login);
    state["loggedin"] = session.IsLoggedIn();
    state["clientid"] = session.GetClientID();

    std::string ip;
    uint16_t port = 0;
    session.GetGateAddress(ip, port);
    state["gatewayip"] = ip;
    state["gatewayport"] = port;
    const SSessionOptions options = session.GetOptions();
    state["gatewayfound"] = options.m_nConnType == kConnTypeDiscover ? "balance" : "direct";
    state["keepalivesec"] = session.GetKeepAliveSec();
    state["tls"] = options.m_bTls;
    state["tlsinuse"] = session.TlsInUse();

    const SSessionHistory history = session.ReadHistory();
    state["connectsmade"] = Uint(history.nConnectsMade);
    state["connectslost"] = Uint(history.nConnectsLost);
    state["connectsfailed"] = Uint(history.nConnectsFailed);
    state["loginsaccepted"] = Uint(history.nLoginsAccepted);
    state["loginsrefused"] = Uint(history.nLoginsRefused);
    state["reloginsaccepted"] = Uint(history.nReloginsAccepted);
    state["reloginsrefused"] = Uint(history.nReloginsRefused);
    Json::Value &connectError = state["lastconnecterror"];
    connectError["code"] = Json::Int64(history.nConnectErrorCode);
    connectError["text"] = history.strConnectError;
    Json::Value &refusal = state["lastloginrefusal"];
    refusal["errorcode"] = history.nLoginErrorCode;
    refusal["relogin"] = history.bLoginErrorRelogin;
    refusal["text"] = history.strLoginError;
    state["lasttlsrefusal"] = history.strTlsRefusal;

    state["handlers"] = Uint(liveHandlers);
    const SCallbackQueueLoad queue = session.CallbackQueueLoad();
    state["queuemessages"] = Uint(queue.nMessages);
    state["queuemessagesmax"] = Uint(queue.nMessagesMax);
    state["queuebytes"] = Uint(queue.nBytes);
    state["queuebytesmax"] = Uint(queue.nBytesMax);

    state["framesin"] = Uint(history.nFramesIn);
    state["bytesin"] = Uint(history.nBytesIn);
    state["framesout"] = Uint(history.nFramesOut);
    state["bytesout"] = Uint(history.nBytesOut);
    return state;
}

}  // namespace

int32_t GetSessionStateCommand(SCommandContext &context, const Json::Value &, uint32_t *,
                               char *pOutBuf, uint32_t nOutBufSize, int32_t *) {
    const std::string text =
        WriteCompactJson(SessionState(context.tarvo, context.registry.LiveCount()));
    if (!pOutBuf || text.size() >= nOutBufSize) return RC_BUFFER_SMALL;
    memcpy(pOutBuf, text.c_str(), text.size() + 1);
    return RC_OK;
}
