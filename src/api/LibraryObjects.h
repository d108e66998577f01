// The library's process-wide objects, in the one order they are built in.
#pragma once

#include "api/InterfaceObjects.h"
#include "handlers/HandlerRegistry.h"
#include "session/Tarvo.h"
#include "support/LastObjects.h"

// Members are built in declaration order when the library is loaded and destroyed in reverse
// when it is unloaded. Being members of one object, that order holds whichever translation
// unit reaches them first.
struct SLibraryObjects {
    // The session and the handlers know each other only through their interfaces.
    SLibraryObjects() {
        m_Tarvo.SetHandlers(&m_Registry);
        m_Registry.ConnectSession(m_Tarvo);
    }
    // The session's threads route answers into the registry: they end before it goes.
    ~SLibraryObjects() { m_Tarvo.Shutdown(); }

    // Destroyed last, once no thread of the library runs any more.
    struct SLastObjectsRelease {
        ~SLastObjectsRelease() { ReleaseLastObjects(); }
    } m_LastObjects;
    CTarvo m_Tarvo;
    CDAConn m_DAConn;
    CAlarm m_Alarm;
    CHandler m_Handler;
    CHandlerRegistry m_Registry;
};

SLibraryObjects &LibraryObjects();
// Its session and its handler registry, for the exported entry points and the tests; the
// commands are given them instead (SCommandContext).
CTarvo &GetTarvo();
CHandlerRegistry &GetHandlerRegistry();
