// The library's process-wide objects, in the one order they are built in.
#pragma once

#include "handlers/HandlerRegistry.h"
#include "session/Tarvo.h"

// Members are built in declaration order when the library is loaded and destroyed in reverse
// when it is unloaded. Being members of one object, that order holds whichever translation
// unit reaches them first.
struct SLibraryObjects {
    CTarvo m_Tarvo;
    CHandlerRegistry m_Registry;
};

SLibraryObjects &LibraryObjects();
