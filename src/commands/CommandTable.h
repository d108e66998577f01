// The fixed table of command names and their handlers.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

#include "commands/CommandContext.h"

// Runs one parsed command (the whole object, "key" included) on the library's objects;
// returns its result code.
typedef int32_t (*CommandHandler)(SCommandContext &context, const Json::Value &command,
                                  uint32_t *pulRet, char *pOutBuf, uint32_t nOutBufSize,
                                  int32_t *pnExtra);

struct SCommandEntry {
    const char *pszName;
    CommandHandler pfnHandler;
};

// Searched from the first row; ends with a row whose name is null.
extern const SCommandEntry g_CommandTable[];

// The first row whose name equals `name` byte for byte, or null.
const SCommandEntry *FindCommand(const std::string &name);
