// Hands each event to every open event stream of the page. A stream that falls too far behind
// is closed rather than given a gap: the page then opens a new one and reads the state again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dash/DashEvent.h"

class CEventHub {
public:
    static constexpr size_t kMaxBacklog = 1000;  // events waiting for one stream
    static constexpr size_t kMaxStreams = 128;
    static constexpr size_t kMaxStreamsPerOrigin = 64;  // scripts, sending none, count as one

    struct SStream;
    enum EWait { WAIT_EVENTS, WAIT_IDLE, WAIT_CLOSED };
    enum EOpen { OPENED, FULL, ORIGIN_FULL, STOPPED };

    // A new stream for a reader from `origin` (the request's Origin, empty when it sent none);
    // null, with the reason in `why`, when a bound is reached or the hub is stopped.
    std::shared_ptr<SStream> Open(const std::string &origin, EOpen &why);
    void Close(const std::shared_ptr<SStream> &stream);
    // Waits up to `wait` for the stream's events and moves them, as Server-Sent Events text, to
    // `text`: WAIT_IDLE when none came, WAIT_CLOSED when the stream or the hub has ended.
    EWait Next(SStream &stream, std::string &text, std::chrono::milliseconds wait);
    void Publish(const DashEvents &events);
    // Ends every stream, now and from now on.
    void Stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<SStream>> m_streams;
    bool m_bStopped = false;
};

// One event as Server-Sent Events text: "event: NAME", "data: JSON", a blank line.
std::string SseText(const SDashEvent &event);
