// Making a handler: built whole, held busy for its creator, then visible in the registry.
#pragma once

#include <cstdint>
#include <new>

#include "handlers/BusyGuard.h"
#include "handlers/HandlerRegistry.h"

// A new handler of class T waiting for `sn`, already in the registry's live list and held by
// `hold` for as long as the creator sets it up; null when it cannot be allocated.
template <class T>
T *CreateHandler(CHandlerRegistry &registry, uint32_t sn, CBusyGuard &hold) {
    T *pHandler = new (std::nothrow) T(sn);
    if (!pHandler) return nullptr;
    hold = CBusyGuard(pHandler);
    registry.Add(pHandler);
    return pHandler;
}

// CreateHandler in the shape the request procedures take.
typedef CIfHandler *(*HandlerMaker)(CHandlerRegistry &registry, uint32_t sn, CBusyGuard &hold);

template <class T>
CIfHandler *MakeHandler(CHandlerRegistry &registry, uint32_t sn, CBusyGuard &hold) {
    return CreateHandler<T>(registry, sn, hold);
}
