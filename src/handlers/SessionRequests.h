// The requests the session sends on its own, each through a handler of its kind.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "session/SessionHandlers.h"

class CHandlerRegistry;

// ISessionHandlers::OpenSessionRequest: each request's handler and its own time-out.
uint32_t OpenSessionHandler(CHandlerRegistry &registry, ESessionRequest request,
                            const Json::Value &command, uint32_t &sn);
