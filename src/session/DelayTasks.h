// Delayed tasks, each an operation with its context: the session adds and sweeps them on its
// connect thread, one pass a second, and drops them with each connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "support/Lock.h"

// The operation, given the context it was added with; its result code is not looked at.
typedef int32_t (*TaskOperation)(void *context);

struct SDelayTask {
    uint32_t nElapsed = 0;  // sweeps seen
    uint32_t nDelay = 0;    // sweeps to wait before running
    void *pContext = nullptr;
    TaskOperation pfnOperation = nullptr;
};

class CDelayTasks {
public:
    // A task without an operation or a context is dropped when due.
    void Add(TaskOperation operation, void *context, uint32_t delay);
    // One pass: a task runs once it has seen `delay` passes before this one. The operations
    // run with m_csTask held.
    void Sweep();
    // Drops every task without running it.
    void Clear();

private:
    std::vector<std::unique_ptr<SDelayTask>> m_vecTasks;
    CLock m_csTask{ELockRank::DelayTasks};
};
