// Keeps a handler from being deleted while a call uses it.
#pragma once

#include "handlers/IfHandler.h"

// Adds one to the handler's busy count when made, takes it away when it ends; empty when made
// without a handler. Movable, so a lookup can hand out a handler already held.
class CBusyGuard {
public:
    explicit CBusyGuard(CIfHandler *pHandler = nullptr) : m_pHandler(pHandler) {
        if (m_pHandler) m_pHandler->SetBusy(true);
    }
    ~CBusyGuard() { Release(); }
    CBusyGuard(CBusyGuard &&other) noexcept : m_pHandler(other.m_pHandler) {
        other.m_pHandler = nullptr;
    }
    CBusyGuard &operator=(CBusyGuard &&other) noexcept {
        if (this != &other) {
            Release();
            m_pHandler = other.m_pHandler;
            other.m_pHandler = nullptr;
        }
        return *this;
    }
    CBusyGuard(const CBusyGuard &) = delete;
    CBusyGuard &operator=(const CBusyGuard &) = delete;

    CIfHandler *Get() const { return m_pHandler; }
    CIfHandler *operator->() const { return m_pHandler; }
    explicit operator bool() const { return m_pHandler != nullptr; }

private:
    void Release() {
        // The handler may be deleted as soon as the count drops: it is not touched after.
        if (m_pHandler) m_pHandler->SetBusy(false);
        m_pHandler = nullptr;
    }

    CIfHandler *m_pHandler;
};
