// The session's delayed tasks: added and run on the connect thread, one pass a sweep, and
// dropped with each connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "session/DelayTask.h"
#include "support/Lock.h"

class CDelayTasks {
public:
    void Add(TaskOperation operation, CTarvo *owner, uint32_t delay);
    // One pass: a task runs once it has seen `delay` passes before this one. The operations
    // run with m_csTask held.
    void Sweep();
    // Drops every task without running it.
    void Clear();

private:
    std::vector<std::unique_ptr<SDelayTask>> m_vecTasks;
    CLock m_csTask{ELockRank::DelayTasks};
};
