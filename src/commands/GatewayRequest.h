// What every gateway command shares: the entry checks, building its request from "param",
// and running it through a handler, blocking or by handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <json/json.h>

#include "commands/CommandContext.h"
#include "handlers/CreateHandler.h"
#include "handlers/HandlerRequests.h"
#include "handlers/RequestParams.h"
#include "session/Session.h"
#include "support/RequestOptions.h"

// One kind of gateway request: where it goes, what it carries and what waits for its answer.
struct SRequestKind {
    const char *pszModule;
    const char *pszOperation;
    SParameterShape shape;
    // "userid" in UTF-8 rather than as stored.
    bool bUtf8User;
    // Adds "sdktype": 1 when the session's SDK type is 1.
    bool bSdkType;
    uint16_t nSvrType;
    HandlerMaker pfnMake;
    // "timeout" when the command gives none.
    SRequestDefaults defaults;
};

// The out-arguments of a command.
struct SCommandOutput {
    uint32_t *pulRet;
    char *pOutBuf;
    uint32_t nOutBufSize;
    int32_t *pnExtra;
};

// 203 before "init", else 0.
int32_t CheckLibrary();
// 204 idle, 205 connecting, 3 in any other state but connected, else 0.
int32_t CheckSession(SCommandContext &context);
// CheckLibrary, then CheckSession.
int32_t CheckLibraryAndSession(SCommandContext &context);

// The request message of the kind for this "param", with this user name and SDK type.
Json::Value BuildRequest(const SRequestKind &kind, const Json::Value &param,
                         const std::string &userName, int32_t sdkType);
// The same with the session's login user name and SDK type.
Json::Value BuildRequest(SCommandContext &context, const SRequestKind &kind,
                         const Json::Value &command);
// That request as its frame's text, with no message value built around its "parameter".
std::string BuildRequestText(SCommandContext &context, const SRequestKind &kind,
                             const Json::Value &command);

// Sends `message` as the kind's request: waiting for the answer when "param"."block" is
// non-zero ("timeout" seconds, the kind's default otherwise), else returning at once with the
// handle stored through pulRet.
int32_t SendGatewayRequest(SCommandContext &context, const SRequestKind &kind,
                           const Json::Value &command,
                           const Json::Value &message, const SCommandOutput &out);
// The same with the message's text.
int32_t SendGatewayText(SCommandContext &context, const SRequestKind &kind,
                        const Json::Value &command,
                        const std::string &text, const SCommandOutput &out);

// What a registration command changes in the session besides sending its request.
struct SRegistrationChange {
    ERedoMark registration;
    // The command registers (rather than ends a registration).
    bool bRegister;
    // Stores the registration's message and sets its flag; told whether a frame is queued
    // with it (false: no handler could be made, nothing goes out).
    std::function<void(bool bFrameMade)> apply;
};

// Queues `text` as the kind's frame with the change, as one registration step of the session;
// sets bChanged once the change ran. The arguments must outlive the sender.
RequestSender RegistrationSender(SCommandContext &context, const SRequestKind &kind,
                                 const SRegistrationChange &change,
                                 const std::string &text, bool &bChanged);
// The change on its own, as a registration step, when no frame was made for it.
void ApplyWithoutFrame(SCommandContext &context, const SRegistrationChange &change);

// SendGatewayRequest for a command that changes a registration: the change and the queuing of
// its frame are one registration step of the session, so no replay comes in between and the
// gateway gets the newest registration last.
int32_t SendRegistrationRequest(SCommandContext &context, const SRequestKind &kind,
                                const SRegistrationChange &change,
                                const Json::Value &command, const Json::Value &message,
                                const SCommandOutput &out);

// A command that only sends its request: the entry checks (the session's too when
// `bCheckSession`), then the kind's request built from the command and sent.
int32_t RunRequestCommand(SCommandContext &context, const SRequestKind &kind, bool bCheckSession,
                          const Json::Value &command, const SCommandOutput &out);

// RunRequestCommand as a row of the command table.
template <const SRequestKind &kind, bool bCheckSession>
int32_t RequestCommand(SCommandContext &context, const Json::Value &command, uint32_t *pulRet,
                       char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra) {
    return RunRequestCommand(context, kind, bCheckSession, command,
                             {pulRet, pOutBuf, nOutBufSize, pnExtra});
}
const bool SESSION_CHECKED = true;
const bool SESSION_UNCHECKED = false;
