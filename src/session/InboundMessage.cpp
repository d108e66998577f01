/*
 * Parses JSON with the caller's codec, or with a one-off parse when there is none, and logs text
 * that fails.
 */
#include "session/InboundMessage.h"

#include <cstring>
#include <string>

#include "support/Log.h"

bool ReadInboundMessage(const char *text, uint32_t length, Json::Value &message,
                        CJsonCodec *codec) {
    std::string errors;
    const bool bParsed = codec ? codec->Parse(text, text + length, message, &errors)
                               : ParseJson(text, text + length, message, &errors);
    // The logged copy ends at length or at an earlier NUL.
    if (!bParsed)
        DebugLog("Error parse json:", errors, std::string(text, strnlen(text, length)));
    return bParsed;
}
