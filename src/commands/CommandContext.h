// What a command works on: the library's one session and its handler registry, given to every
// command function by the entry point, which assembles them.
#pragma once

#include "handlers/HandlerRegistry.h"
#include "session/Tarvo.h"

struct SCommandContext {
    CTarvo &tarvo;
    CHandlerRegistry &registry;
};
