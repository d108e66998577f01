// The library's objects as the commands reach them; they are assembled, and these defined,
// in api/LibraryObjects.cpp.
#pragma once

#include "handlers/HandlerRegistry.h"
#include "session/Tarvo.h"

// The library's one session.
CTarvo &GetTarvo();
// The library's one handler registry.
CHandlerRegistry &GetHandlerRegistry();
