// An application callback that is slow on purpose: calls of the gated kinds wait until the
// gate opens, then go on to a recorder.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

#include "common/SessionRecorder.h"

class CallbackGate {
public:
    explicit CallbackGate(std::set<int32_t> kinds) : m_kinds(std::move(kinds)) {}
    ~CallbackGate() { Open(); }

    static void TARVO_CALL Callback(uintptr_t userData, int32_t kind, const void *data,
                                    int32_t length) {
        CallbackGate *self = reinterpret_cast<CallbackGate *>(userData);
        if (self->m_kinds.count(kind)) {
            ++self->m_nWaiting;
            std::unique_lock<std::mutex> lock(self->m_mutex);
            self->m_opened.wait(lock, [self] { return self->m_bOpen; });
        }
        SessionRecorder::Callback(self->m_recorder.UserData(), kind, data, length);
    }
    uintptr_t UserData() { return reinterpret_cast<uintptr_t>(this); }

    void Open() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bOpen = true;
        m_opened.notify_all();
    }
    // Calls that reached the gate so far.
    int Waiting() const { return m_nWaiting.load(); }

    SessionRecorder m_recorder;

private:
    const std::set<int32_t> m_kinds;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_bOpen = false;
    std::atomic<int> m_nWaiting{0};
};
