// The exported entry points.
#include <cstring>
#include <new>

#include "api/CommandLog.h"
#include "api/LibraryObjects.h"
#include "commands/CommandTable.h"
#include "support/Json.h"
#include "support/Log.h"
#include "tarvo/TarvoLib.h"

namespace {

int32_t RunCommand(const char *pszCommand, uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                   int32_t *pnExtra) {
    if (!pszCommand) {
        DebugLog("invalid jsoncommand:", "(null)");
        return RC_BAD_COMMAND;
    }
    const std::string text(pszCommand);
    Json::Value command;
    std::string errors;
    if (!ParseJson(text, command, &errors)) {
        DebugLog("Parse Json error!", errors);
        return RC_PARSE_ERROR;
    }
    const Json::Value *key = FindMember(command, "key");
    if (!key || !key->isString()) {
        if (DebugChannelOpen()) DebugLog("invalid jsoncommand:", MaskCommandText(text, command));
        return RC_BAD_COMMAND;
    }
    const std::string name = key->asString();
    if (name != "getresult" && DebugChannelOpen())
        DebugLog("JsonCommand:", MaskCommandText(text, command));

    const SCommandEntry *row = FindCommand(name);
    if (!row) return RC_BAD_COMMAND;
    SCommandContext context{LibraryObjects().m_Tarvo, LibraryObjects().m_Registry};
    return row->pfnHandler(context, command, pulRet, pOutBuf, nOutBufSize, pnExtra);
}

}  // namespace

extern "C" TARVO_API int32_t TARVO_CALL TARVO_JsonCommand(const char *pszCommand, uint32_t *pulRet,
                                                          char *pOutBuf, uint32_t nOutBufSize,
                                                          int32_t *pnExtra) {
    // An exception must not cross the extern "C" boundary into the application. Running out of
    // memory keeps a code of its own; anything else thrown, in a handler too, becomes RC_FAILED.
    try {
        return RunCommand(pszCommand, pulRet, pOutBuf, nOutBufSize, pnExtra);
    } catch (const std::bad_alloc &) {
        return RC_NO_MEMORY;
    } catch (...) {
        return RC_FAILED;
    }
}

extern "C" TARVO_API void TARVO_CALL TARVO_SetDebugSink(TARVO_DEBUG_SINK sink, void *context) {
    SetDebugSink(sink, context);
}
