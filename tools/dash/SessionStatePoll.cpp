/*
 * Runs a question-and-answer loop on its own thread, steered by two flags under one mutex.
 */
#include "dash/SessionStatePoll.h"

void CSessionStatePoll::Start() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_thread.joinable()) return;
    m_bStopping = false;
    m_bWoken = true;
    m_thread = std::thread(&CSessionStatePoll::Run, this);
}

void CSessionStatePoll::Wake() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bWoken = true;
    }
    m_wake.notify_all();
}

void CSessionStatePoll::Stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bStopping = true;
        // Taken out under the lock but joined outside it, because Run needs the lock to see the
        // flag. A second Stop finds nothing to join.
        thread.swap(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable()) thread.join();
}

void CSessionStatePoll::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::chrono::milliseconds wait(0);
    while (true) {
        m_wake.wait_for(lock, wait, [this] { return m_bStopping || m_bWoken; });
        if (m_bStopping) return;
        // Cleared before asking, so a Wake during the question brings another one at once.
        m_bWoken = false;
        lock.unlock();
        wait = m_take(m_query());
        lock.lock();
    }
}
