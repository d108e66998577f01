/*
 * Passes published events to the readers of open streams, each through a backlog of its own.
 * Publish appends ready-made text under the one mutex and wakes the readers, and each reader's
 * Next drains its stream's backlog. A stream marked closed stays in the list, and counts towards
 * the limits, until its reader calls Close. Stop is final: nothing here clears its flag.
 */
#include "dash/EventHub.h"

#include <algorithm>

struct CEventHub::SStream {
    std::string strOrigin;
    std::deque<std::string> backlog;
    bool bClosed = false;
};

std::string SseText(const SDashEvent &event) {
    // The compact JSON text holds no line break, so one data line carries it.
    return "event: " + event.strName + "\ndata: " + DashJsonText(event.jData) + "\n\n";
}

std::shared_ptr<CEventHub::SStream> CEventHub::Open(const std::string &origin, EOpen &why) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const size_t fromOrigin = std::count_if(
        m_streams.begin(), m_streams.end(),
        [&](const std::shared_ptr<SStream> &open) { return open->strOrigin == origin; });
    why = m_bStopped                             ? STOPPED
          : m_streams.size() >= kMaxStreams      ? FULL
          : fromOrigin >= kMaxStreamsPerOrigin   ? ORIGIN_FULL
                                                 : OPENED;
    if (why != OPENED) return nullptr;
    m_streams.push_back(std::make_shared<SStream>());
    m_streams.back()->strOrigin = origin;
    return m_streams.back();
}

void CEventHub::Close(const std::shared_ptr<SStream> &stream) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
}

CEventHub::EWait CEventHub::Next(SStream &stream, std::string &text,
                                 std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before the first wait too, so events queued between two calls are
    // returned at once.
    m_changed.wait_for(lock, wait, [&] {
        return m_bStopped || stream.bClosed || !stream.backlog.empty();
    });
    // Closing wins over waiting events: what is left in the backlog is not handed out.
    if (m_bStopped || stream.bClosed) return WAIT_CLOSED;
    if (stream.backlog.empty()) return WAIT_IDLE;
    text.clear();
    for (const std::string &event : stream.backlog) text += event;
    stream.backlog.clear();
    return WAIT_EVENTS;
}

void CEventHub::Publish(const DashEvents &events) {
    if (events.empty()) return;
    std::string text;
    // One call's events are joined into a single backlog entry, so the bound counts calls rather
    // than single events, and a reader gets a batch whole.
    for (const SDashEvent &event : events) text += SseText(event);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const std::shared_ptr<SStream> &stream : m_streams) {
            if (stream->backlog.size() >= kMaxBacklog) stream->bClosed = true;
            if (!stream->bClosed) stream->backlog.push_back(text);
        }
    }
    // All streams share one condition variable, so waking a single waiter could miss the readers
    // that have something to take.
    m_changed.notify_all();
}

void CEventHub::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bStopped = true;
    }
    m_changed.notify_all();
}
