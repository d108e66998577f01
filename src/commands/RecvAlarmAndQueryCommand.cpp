#include "commands/RecvAlarmAndQueryCommand.h"

#include "commands/AlarmRequests.h"
#include "commands/AlarmStreamCommands.h"
#include "commands/CommandContext.h"
#include "handlers/HandlerRequests.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"

namespace {

// Queues the stored-alarm query with a handler of its own that delivers by callback; storing
// it and queuing it are one registration step, as the registration's are.
int32_t SendStoredAlarmQuery(SCommandContext &context, const Json::Value &command) {
    const Json::Value query =
        BuildStoredAlarmQuery(command, context.registry.Session().GetUserName());
    const std::string text = ServerTextOf(query);
    const SRegistrationChange change{REDO_RECV_ALARM, true, [&](bool) {
                                         context.registry.Session().SetOffAlarmQuery(query);
                                     }};
    bool bChanged = false;
    const int32_t result =
        SendRequest(context.registry,
                    ReadRequestOptions(command, g_StoredAlarmRequest.defaults), nullptr,
                    g_StoredAlarmRequest.pfnMake,
                    RegistrationSender(context, g_StoredAlarmRequest, change, text, bChanged));
    if (!bChanged) ApplyWithoutFrame(context, change);
    if (result != RC_OK) context.registry.Session().SetAlarmHold(false);
    return result;
}

}  // namespace

Json::Value BuildStoredAlarmQuery(const Json::Value &command, const std::string &userName) {
    const Json::Value &param = ParamOf(command);
    Json::Value query = BuildRequest(g_StoredAlarmRequest, param, userName, 0);
    // Kept as given, to be read again when the query is sent after a reconnection; the server
    // gets them without the addresses (ServerTextOf).
    Json::Value saved(Json::objectValue);
    for (const char *name : {"timeout", "callback", "userdata"})
        saved[name] = MemberOf(param, name);
    if (saved["timeout"].isNull())
        saved["timeout"] = Json::Int(g_StoredAlarmRequest.defaults.nTimeout);
    query["saveparam"]["param"] = saved;
    return query;
}

int32_t RecvAlarmAndQueryCommand(SCommandContext &context, const Json::Value &command,
                                 uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                                 int32_t *pnExtra) {
    const int32_t checked = CheckLibraryAndSession(context);
    if (checked != RC_OK) return checked;
    const Json::Value registration = BuildRequest(context, g_RecvAlarmAndQueryRequest, command);
    std::string text = WriteCompactJson(registration);
    text.pop_back();  // the writer's newline: the line ends here
    LogBoth(LOG_INFO, "App call Recv Alarm and Query:" + text);

    const int32_t result =
        SendRegistrationRequest(context, g_RecvAlarmAndQueryRequest,
                                RecvAlarmChange(context.registry.Session(), registration),
                                command, registration, {pulRet, pOutBuf, nOutBufSize, pnExtra});
    if (result != RC_OK) return result;
    context.registry.Session().SetAlarmHold(true);
    return SendStoredAlarmQuery(context, command);
}
