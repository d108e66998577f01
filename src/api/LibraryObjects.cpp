#include "api/LibraryObjects.h"

SLibraryObjects &LibraryObjects() {
    static SLibraryObjects objects;
    return objects;
}

namespace {
// Builds the objects at load time rather than on first use.
[[maybe_unused]] SLibraryObjects &g_LoadedObjects = LibraryObjects();
}  // namespace

CTarvo &GetTarvo() { return LibraryObjects().m_Tarvo; }

CHandlerRegistry &GetHandlerRegistry() { return LibraryObjects().m_Registry; }

CDAConn &GetDAConn() { return LibraryObjects().m_DAConn; }

CAlarm &GetAlarm() { return LibraryObjects().m_Alarm; }

CHandler &GetHandler() { return LibraryObjects().m_Handler; }
