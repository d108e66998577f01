#include "commands/DevSiteTreeCommand.h"

#include "commands/CommandContext.h"
#include <string>

#include "commands/GatewayRequest.h"
#include "handlers/CreateHandler.h"
#include "handlers/QueryDevSite.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"
#include "web/HttpUrl.h"

namespace {

// The address given in "param" (over HTTPS when "svrtls" says so), or the data service's (when
// "webtls" says so); a result code when there is none.
int32_t ResolveServer(ISession &session, const Json::Value &param, bool bParamTls,
                      std::string &ip, uint16_t &port, bool &bTls, SWebTls &tls) {
    const bool bTableTls = session.GetWebTls(tls);
    int32_t givenPort = 0;
    if (ReadText(param, "svrip", ip) && ReadInt(param, "svrport", givenPort)) {
        // The host goes into the URL as it is: it must not bring a path or a query along.
        if (ip.empty() || !IsPlainHost(ip)) return RC_BAD_COMMAND;
        port = uint16_t(givenPort);
        bTls = bParamTls;
        return RC_OK;
    }
    bTls = bTableTls;
    ip.clear();
    if (!session.GetServiceAddress(ISession::SERVICE_ADDRDATA, ip, port) ||
        ip.empty()) {
        DebugLog("Can't get addrdata address information!");
        return RC_FAILED;
    }
    return RC_OK;
}

}  // namespace

int32_t DevSiteTreeCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                           char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    const Json::Value &param = ParamOf(command);
    const SRequestOptions options = ReadRequestOptions(command);
    std::string ip;
    uint16_t port = 0;
    bool bTls = false;
    SWebTls tls;
    const int32_t resolved = ResolveServer(context.registry.Session(), param, options.bServerTls,
                                           ip, port, bTls, tls);
    if (resolved != RC_OK) return resolved;

    std::string user, password;
    context.registry.Session().GetCredentials(user, password);
    if (ReadText(param, "user", user)) {
        password.clear();
        ReadText(param, "pass", password);
    }
    const bool bBlock = options.bBlock;

    CBusyGuard hold;
    CQueryDevSite *pHandler = CreateHandler<CQueryDevSite>(context.registry, 0, hold);
    if (!pHandler) return RC_NO_MEMORY;
    pHandler->ApplyOptions(options);
    pHandler->SetPlatMode(IntParam(param, "platmode", 0) != 0);
    // Before the query starts: a fast answer must not reach a callback.
    if (bBlock) pHandler->SetUseCB(false);
    pHandler->StartQuery(user, password, ip, port, bTls, tls, options);
    if (!bBlock) {
        if (pulRet) *pulRet = pHandler->GetHandle();
        return RC_OK;
    }
    const int32_t result =
        pHandler->WaitResult(pOutBuf, nOutBufSize, pnExtra, options.nWait);
    pHandler->Close();
    return result;
}
