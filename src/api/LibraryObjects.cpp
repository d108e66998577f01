#include "api/LibraryObjects.h"

#include "platform/Platform.h"

SLibraryObjects &LibraryObjects() {
    static SLibraryObjects *objects = new SLibraryObjects;
    return *objects;
}

namespace {

// Builds the objects at load time rather than on first use, and takes them apart at unload;
// not while the process ends, when their threads may have been cut off holding their locks
// and the system frees everything anyway.
struct SLoadedObjects {
    SLoadedObjects() { LibraryObjects(); }
    ~SLoadedObjects() {
        if (!plat::ProcessEnding()) delete &LibraryObjects();
    }
} g_LoadedObjects;

}  // namespace

CTarvo &GetTarvo() { return LibraryObjects().m_Tarvo; }

CHandlerRegistry &GetHandlerRegistry() { return LibraryObjects().m_Registry; }

CDAConn &GetDAConn() { return LibraryObjects().m_DAConn; }

CAlarm &GetAlarm() { return LibraryObjects().m_Alarm; }

CHandler &GetHandler() { return LibraryObjects().m_Handler; }
