// Reading a gateway message's JSON text, wherever it is read.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "support/Json.h"

// The message that the text holds; a text that does not parse is logged on the debug channel
// and false. With a null codec a reader is made for the call.
bool ReadInboundMessage(const char *text, uint32_t length, Json::Value &message,
                        CJsonCodec *codec = nullptr);
