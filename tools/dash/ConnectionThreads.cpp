/*
 * A thread pool that grows on demand: enqueue queues a job and may add a worker, and the workers
 * loop in Work until shutdown. One mutex guards all the changing state.
 */
#include "dash/ConnectionThreads.h"

void CConnectionThreads::enqueue(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // With one idle thread and two jobs queued before it wakes, 1 < 2 starts another.
        m_jobs.push_back(std::move(fn));
        // A thread that is waiting takes it; otherwise a new one, while the bound allows.
        if (m_nIdle < m_jobs.size() && m_threads.size() < m_nMaxThreads)
            m_threads.emplace_back(&CConnectionThreads::Work, this);
    }
    m_queued.notify_one();
}

void CConnectionThreads::shutdown() {
    // Joining happens outside the lock, which the workers need to finish; the swap leaves a second
    // call nothing to join.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bShutdown = true;
        threads.swap(m_threads);
    }
    m_queued.notify_all();
    for (std::thread &thread : threads) thread.join();
}

void CConnectionThreads::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        ++m_nIdle;
        m_queued.wait(lock, [this] { return m_bShutdown || !m_jobs.empty(); });
        --m_nIdle;
        if (m_jobs.empty()) return;  // shut down, nothing left to run
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}
