/*
 * Keeps the live handlers in one list, in creation order, with three maps that find them by
 * object, handle or SN. Adding and erasing change all four together, so a handler is in each of
 * them or in none. The walk's place is a list iterator, which stays valid while other entries come
 * and go.
 */
#include "handlers/LiveHandlers.h"

#include <algorithm>

#include "handlers/IfHandler.h"

void CLiveHandlers::Append(CIfHandler *pHandler) {
    if (!pHandler || Contains(pHandler)) return;
    const uint32_t handle = NewHandle();
    pHandler->SetHandle(handle);
    m_byObject.emplace(pHandler, m_list.insert(m_list.end(), SEntry{pHandler, ++m_nLastSerial}));
    m_byHandle.emplace(handle, pHandler);
    m_bySN[pHandler->GetSN()].push_back(pHandler);
}

bool CLiveHandlers::Erase(CIfHandler *pHandler) {
    auto found = m_byObject.find(pHandler);
    if (found == m_byObject.end()) return false;
    Erase(found->second);
    return true;
}

void CLiveHandlers::Erase(iterator position) {
    CIfHandler *pHandler = position->pHandler;
    m_byObject.erase(pHandler);
    m_byHandle.erase(pHandler->GetHandle());
    auto sameSN = m_bySN.find(pHandler->GetSN());
    if (sameSN != m_bySN.end()) {
        std::vector<CIfHandler *> &handlers = sameSN->second;
        handlers.erase(std::find(handlers.begin(), handlers.end(), pHandler));
        if (handlers.empty()) m_bySN.erase(sameSN);
    }
    // Moved on before the entry is freed, otherwise the walk would continue from a dangling
    // iterator.
    if (position == m_walkNext) ++m_walkNext;
    m_list.erase(position);
}

bool CLiveHandlers::Contains(const CIfHandler *pHandler) const {
    return pHandler && m_byObject.count(pHandler) != 0;
}

CIfHandler *CLiveHandlers::Find(uint32_t handle) const {
    auto found = m_byHandle.find(handle);
    return found == m_byHandle.end() ? nullptr : found->second;
}

const std::vector<CIfHandler *> &CLiveHandlers::WithSN(uint32_t sn) const {
    static const std::vector<CIfHandler *> none;
    auto found = m_bySN.find(sn);
    return found == m_bySN.end() ? none : found->second;
}

std::vector<CIfHandler *> CLiveHandlers::TakeAll() {
    std::vector<CIfHandler *> handlers;
    handlers.reserve(m_list.size());
    for (const SEntry &entry : m_list) handlers.push_back(entry.pHandler);
    m_list.clear();
    // Clearing the list freed the entry the walk stood at; at the end, a walk under way simply
    // finishes.
    m_walkNext = m_list.end();
    m_byObject.clear();
    m_byHandle.clear();
    m_bySN.clear();
    return handlers;
}

void CLiveHandlers::BeginWalk() {
    m_walkNext = m_list.begin();
    m_nWalkLastSerial = m_nLastSerial;
}

CIfHandler *CLiveHandlers::NextOfWalk() {
    // Serials rise along the list, so the first newer one ends the walk: begun at last serial 5,
    // it stops at 6.
    if (m_walkNext == m_list.end() || m_walkNext->nSerial > m_nWalkLastSerial) return nullptr;
    return (m_walkNext++)->pHandler;
}

uint32_t CLiveHandlers::NewHandle() {
    // Handles are not given again soon after their handler left: a stale one finds nothing.
    do {
        // After 4294967295 the count wraps to 0, which the loop skips, as it does handles still in
        // use.
        ++m_nLastHandle;
    } while (m_nLastHandle == 0 || m_byHandle.count(m_nLastHandle) != 0);
    return m_nLastHandle;
}
