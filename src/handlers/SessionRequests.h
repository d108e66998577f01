// The requests the session sends on its own, each through a handler of its kind.
#pragma once

#include <cstdint>
#include <functional>

#include <json/json.h>

#include "session/SessionHandlers.h"

class CHandlerRegistry;

// ISessionHandlers::SendSessionRequest: each request's handler and its own time-out.
int32_t RunSessionRequest(CHandlerRegistry &registry, ESessionRequest request,
                          const Json::Value &command,
                          const std::function<int32_t(uint32_t sn)> &send);
