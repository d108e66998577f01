// Objects that the library's threads may still use while its static objects are destroyed
// (the logger, the debug sink, the SN lock, shared JSON defaults). Each is made on first use
// and released by ReleaseLastObjects once every thread of the library has ended, when the
// library is unloaded, so nothing is left behind by an unload either.
#pragma once

class CLastObject {
public:
    virtual ~CLastObject() = default;

private:
    friend void KeepLastObject(CLastObject *object);
    friend void ReleaseLastObjects();
    CLastObject *m_pNext = nullptr;
};

// Keeps the object until ReleaseLastObjects; safe from any thread.
void KeepLastObject(CLastObject *object);

template <class T>
T *KeepUntilUnload(T *object) {
    KeepLastObject(object);
    return object;
}

// Deletes every kept object, newest first. Called once, after the library's threads ended.
void ReleaseLastObjects();
