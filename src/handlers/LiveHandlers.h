// The live handlers in creation order, with indexes by handle, by object and by SN so that
// answers and handle checks stay cheap however many handlers live. Not locked: the registry
// holds its live-list lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class CIfHandler;

class CLiveHandlers {
public:
    // Appends the handler and gives it a handle that no live handler has (never 0). A handler
    // already in the list stays where it is.
    void Append(CIfHandler *pHandler);
    // Takes the handler out; false when it was not in the list.
    bool Erase(CIfHandler *pHandler);
    bool Contains(const CIfHandler *pHandler) const;
    // The live handler with this handle, or null.
    CIfHandler *Find(uint32_t handle) const;
    // The live handlers waiting for this SN, in creation order (empty for none), valid until
    // the list changes.
    const std::vector<CIfHandler *> &WithSN(uint32_t sn) const;
    // Calls `visit` with each handler in creation order; `visit` leaves the list as it is.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const SEntry &entry : m_list) visit(entry.pHandler);
    }
    // Empties the list and gives its handlers in creation order.
    std::vector<CIfHandler *> TakeAll();
    size_t size() const { return m_list.size(); }

    // A walk over the handlers that live when it begins, in creation order, that may be
    // taken in pieces with the list changing in between: erasing any handler, the next one
    // of the walk included, leaves it sound, and handlers appended meanwhile are not part of
    // it, so a steady stream of new ones cannot keep it going. One walk at a time.
    void BeginWalk();
    // The walk's next handler, or null once it is through.
    CIfHandler *NextOfWalk();

private:
    struct SEntry {
        CIfHandler *pHandler;
        uint64_t nSerial;  // counts up in creation order
    };
    typedef std::list<SEntry>::iterator iterator;

    uint32_t NewHandle();
    void Erase(iterator position);

    std::list<SEntry> m_list;
    std::unordered_map<const CIfHandler *, iterator> m_byObject;
    std::unordered_map<uint32_t, CIfHandler *> m_byHandle;
    std::unordered_map<uint32_t, std::vector<CIfHandler *>> m_bySN;
    uint32_t m_nLastHandle = 0;
    uint64_t m_nLastSerial = 0;
    iterator m_walkNext = m_list.end();
    uint64_t m_nWalkLastSerial = 0;
};
