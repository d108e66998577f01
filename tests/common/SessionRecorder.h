// Records the calls a session makes to an application callback.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/TarvoLib.h"

class SessionRecorder {
public:
    struct Call {
        int32_t kind;
        std::string data;  // the bytes as received, empty for no data
        bool bHasData;
        int32_t length;
        std::thread::id thread;
    };

    static void TARVO_CALL Callback(uintptr_t userData, int32_t kind, const void *data,
                                    int32_t length) {
        SessionRecorder *self = reinterpret_cast<SessionRecorder *>(userData);
        // fetch_add returns the count before this call: 0 when no other call is running, 1 or more
        // on an overlap. The flag is never reset.
        if (self->m_nInCall.fetch_add(1) != 0) self->m_bOverlapped = true;
        Call call{kind, std::string(), data != nullptr, length, std::this_thread::get_id()};
        // Null data or a length of 0 or less leaves the text empty; bHasData and length still tell
        // these cases apart.
        if (data && length > 0) call.data.assign(static_cast<const char *>(data), size_t(length));
        {
            std::lock_guard<std::mutex> guard(self->m_mutex);
            self->m_calls.push_back(call);
            self->m_changed.notify_all();
        }
        self->m_nInCall.fetch_sub(1);
    }

    // True when two calls ever ran at the same time.
    bool Overlapped() const { return m_bOverlapped.load(); }

    uintptr_t UserData() { return reinterpret_cast<uintptr_t>(this); }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    std::vector<int32_t> Kinds() {
        std::vector<int32_t> kinds;
        for (const Call &call : Calls()) kinds.push_back(call.kind);
        return kinds;
    }
    // The texts of the calls of `kind`, each up to its terminating zero.
    std::vector<std::string> Texts(int32_t kind) {
        std::vector<std::string> texts;
        for (const Call &call : Calls())
            if (call.kind == kind) texts.push_back(call.data.substr(0, call.data.find('\0')));
        return texts;
    }
    size_t Count(int32_t kind) {
        size_t n = 0;
        for (const Call &call : Calls()) n += call.kind == kind;
        return n;
    }
    // Waits until `kind` has been called at least `count` times; false after the deadline.
    bool WaitFor(int32_t kind, size_t count = 1, int seconds = 30) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
            size_t n = 0;
            for (const Call &call : m_calls) n += call.kind == kind;
            return n >= count;
        });
    }
    bool WaitForCalls(size_t count, int seconds = 30) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds),
                                  [&] { return m_calls.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::atomic<int> m_nInCall{0};
    std::atomic<bool> m_bOverlapped{false};
};
