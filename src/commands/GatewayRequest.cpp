#include "commands/GatewayRequest.h"

#include "commands/CommandContext.h"
#include "handlers/HandlerRequests.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/LibraryState.h"
#include "support/Text.h"
#include "tarvo/TarvoLib.h"

int32_t CheckLibrary() { return g_bInitialized ? RC_OK : RC_NOT_INIT; }

int32_t CheckSession(SCommandContext &context) {
    switch (context.registry.Session().GetState()) {
    case STATE_IDLE: return RC_NOT_CONNECTED;
    case STATE_CONNECTING: return RC_CONNECTING;
    case STATE_CONNECTED: return RC_OK;
    default: return RC_FAILED;
    }
}

int32_t CheckLibraryAndSession(SCommandContext &context) {
    const int32_t result = CheckLibrary();
    return result != RC_OK ? result : CheckSession(context);
}

namespace {

Json::Value RequestParameter(const SRequestKind &kind, const Json::Value &param,
                             const std::string &userName, int32_t sdkType) {
    const std::string userId = kind.bUtf8User ? AnsiToUtf8String(userName) : userName;
    Json::Value parameter = BuildParameter(param, kind.shape, userId);
    if (kind.bSdkType && sdkType == 1) parameter["sdktype"] = 1;
    return parameter;
}

Json::Value SessionRequestParameter(ISession &session, const SRequestKind &kind,
                                    const Json::Value &command) {
    return RequestParameter(kind, ParamOf(command), session.GetUserName(), session.GetSdkType());
}

}  // namespace

Json::Value BuildRequest(const SRequestKind &kind, const Json::Value &param,
                         const std::string &userName, int32_t sdkType) {
    return GatewayMessage(kind.pszModule, kind.pszOperation,
                          RequestParameter(kind, param, userName, sdkType));
}

Json::Value BuildRequest(SCommandContext &context, const SRequestKind &kind,
                         const Json::Value &command) {
    return GatewayMessage(kind.pszModule, kind.pszOperation,
                          SessionRequestParameter(context.registry.Session(), kind, command));
}

std::string BuildRequestText(SCommandContext &context, const SRequestKind &kind,
                             const Json::Value &command) {
    return GatewayMessageText(kind.pszModule, kind.pszOperation,
                              SessionRequestParameter(context.registry.Session(), kind, command));
}

namespace {

// The request waiting for its answer, or returning at once with its handle.
int32_t RunGatewayRequest(CHandlerRegistry &registry, const SRequestKind &kind,
                          const Json::Value &command, const SCommandOutput &out,
                          const RequestSender &send) {
    const SRequestOptions options = ReadRequestOptions(command, kind.defaults);
    if (!options.bBlock) return SendRequest(registry, options, out.pulRet, kind.pfnMake, send);
    return SendBlockingRequest(registry, options.nWait, out.pulRet, out.pOutBuf,
                               out.nOutBufSize, out.pnExtra, kind.pfnMake, send);
}

int32_t SendText(ISession &session, const SRequestKind &kind, uint32_t sn,
                 const std::string &text) {
    return session.SendPacket(sn, kind.nSvrType, 0, text.c_str(), uint32_t(text.size() + 1));
}

}  // namespace

int32_t SendGatewayRequest(SCommandContext &context, const SRequestKind &kind,
                           const Json::Value &command, const Json::Value &message,
                           const SCommandOutput &out) {
    return SendGatewayText(context, kind, command, WriteCompactJson(message), out);
}

int32_t SendGatewayText(SCommandContext &context, const SRequestKind &kind,
                        const Json::Value &command, const std::string &text,
                        const SCommandOutput &out) {
    ISession &session = context.registry.Session();
    return RunGatewayRequest(context.registry, kind, command, out, [&](uint32_t sn) {
        return SendText(session, kind, sn, text);
    });
}

RequestSender RegistrationSender(SCommandContext &context, const SRequestKind &kind,
                                 const SRegistrationChange &change, const std::string &text,
                                 bool &bChanged) {
    ISession &session = context.registry.Session();
    return [&session, &kind, &change, &text, &bChanged](uint32_t sn) {
        return session.RunRegistrationStep(change.registration, change.bRegister, [&] {
            bChanged = true;
            change.apply(true);
            return SendText(session, kind, sn, text);
        });
    };
}

void ApplyWithoutFrame(SCommandContext &context, const SRegistrationChange &change) {
    context.registry.Session().RunRegistrationStep(change.registration, false, [&] {
        change.apply(false);
        return RC_OK;
    });
}

int32_t SendRegistrationRequest(SCommandContext &context, const SRequestKind &kind,
                                const SRegistrationChange &change, const Json::Value &command,
                                const Json::Value &message, const SCommandOutput &out) {
    const std::string text = WriteCompactJson(message);
    bool bChanged = false;
    const int32_t result =
        RunGatewayRequest(context.registry, kind, command, out,
                          RegistrationSender(context, kind, change, text, bChanged));
    if (!bChanged) ApplyWithoutFrame(context, change);
    return result;
}

int32_t RunRequestCommand(SCommandContext &context, const SRequestKind &kind, bool bCheckSession,
                          const Json::Value &command, const SCommandOutput &out) {
    const int32_t checked = bCheckSession ? CheckLibraryAndSession(context) : CheckLibrary();
    if (checked != RC_OK) return checked;
    return SendGatewayText(context, kind, command, BuildRequestText(context, kind, command), out);
}
