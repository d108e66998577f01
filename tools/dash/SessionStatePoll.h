// Asks the library what its session is doing and has been through ("getsessionstate") on a
// thread of its own: at once when started or woken (the dashboard wakes it with each
// connection notice), and otherwise after the wait that the last answer's taker names. An
// accepted relogin posts no notice, so only asking again shows it. The command only reads and
// never waits, so asking often costs next to nothing.
#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CSessionStatePoll {
public:
    // The answer, parsed; null when there is none.
    typedef std::function<Json::Value()> QUERY_FN;
    // Takes an answer (or null) and says how long to wait before the next question.
    typedef std::function<std::chrono::milliseconds(const Json::Value &)> TAKE_FN;

    CSessionStatePoll(QUERY_FN query, TAKE_FN take)
        : m_query(std::move(query)), m_take(std::move(take)) {}
    ~CSessionStatePoll() { Stop(); }
    CSessionStatePoll(const CSessionStatePoll &) = delete;
    CSessionStatePoll &operator=(const CSessionStatePoll &) = delete;

    void Start();
    // Asks again at once (or as soon as the question under way has been answered and taken).
    void Wake();
    // Returns when the thread has ended; no answer is taken after it.
    void Stop();

private:
    void Run();

    const QUERY_FN m_query;
    const TAKE_FN m_take;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bWoken = false;
    bool m_bStopping = false;
    std::thread m_thread;
};
