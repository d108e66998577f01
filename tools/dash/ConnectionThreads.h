// Runs each connection of the dashboard's web side on a thread of its own, up to a bound, so
// that an event stream, which holds its connection for as long as the page is open, never
// takes a thread that a request is waiting for, and a request that is slow to arrive holds
// up no one but itself. Threads stay for the next connection once theirs has ended.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CConnectionThreads : public httplib::TaskQueue {
public:
    // Connections beyond `maxThreads` at once wait for a thread to come free.
    explicit CConnectionThreads(size_t maxThreads) : m_nMaxThreads(maxThreads) {}
    ~CConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then ends every thread.
    void shutdown() override;

private:
    void Work();

    const size_t m_nMaxThreads;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_nIdle = 0;
    bool m_bShutdown = false;
};
