#include "session/DelayTasks.h"

#include <new>

void CDelayTasks::Add(TaskOperation operation, void *context, uint32_t delay) {
    std::unique_ptr<SDelayTask> task(new (std::nothrow) SDelayTask);
    if (!task) return;
    task->nDelay = delay;
    task->pContext = context;
    task->pfnOperation = operation;
    CAutoLock guard(&m_csTask);
    m_vecTasks.push_back(std::move(task));
}

void CDelayTasks::Sweep() {
    CAutoLock guard(&m_csTask);
    // By index, over the tasks present when the pass began: an operation may add tasks (they
    // join the end and wait for the next pass) or drop them all.
    size_t pending = m_vecTasks.size();
    for (size_t i = 0; i < pending && i < m_vecTasks.size();) {
        SDelayTask &task = *m_vecTasks[i];
        if (task.nElapsed++ < task.nDelay) {
            ++i;
            continue;
        }
        std::unique_ptr<SDelayTask> due = std::move(m_vecTasks[i]);
        m_vecTasks.erase(m_vecTasks.begin() + ptrdiff_t(i));
        --pending;
        if (due->pContext && due->pfnOperation) due->pfnOperation(due->pContext);
    }
}

void CDelayTasks::Clear() {
    CAutoLock guard(&m_csTask);
    m_vecTasks.clear();
}
