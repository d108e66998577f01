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
    typedef std::list<CIfHandler *>::iterator iterator;

    // Appends the handler and gives it a handle that no live handler has (never 0). A handler
    // already in the list stays where it is.
    void Append(CIfHandler *pHandler);
    // Takes the handler out; false when it was not in the list.
    bool Erase(CIfHandler *pHandler);
    // Takes the entry out and gives the one that follows it.
    iterator Erase(iterator position);
    bool Contains(const CIfHandler *pHandler) const;
    // The live handler with this handle, or null.
    CIfHandler *Find(uint32_t handle) const;
    // The live handlers waiting for this SN, in creation order (empty for none).
    std::vector<CIfHandler *> WithSN(uint32_t sn) const;
    // Empties the list and gives its handlers in creation order.
    std::vector<CIfHandler *> TakeAll();

    iterator begin() { return m_list.begin(); }
    iterator end() { return m_list.end(); }
    size_t size() const { return m_list.size(); }

private:
    uint32_t NewHandle();

    std::list<CIfHandler *> m_list;
    std::unordered_map<const CIfHandler *, iterator> m_byObject;
    std::unordered_map<uint32_t, CIfHandler *> m_byHandle;
    std::unordered_map<uint32_t, std::vector<CIfHandler *>> m_bySN;
    uint32_t m_nLastHandle = 0;
};
