// Collects the library's debug lines for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/Log.h"

// Installs itself as the library's debug sink when built and clears the sink when destroyed,
// without restoring an earlier one. Sink appends each line under the mutex, and readers get
// copies, so tests can inspect lines while other threads log.
class DebugCapture {
public:
    DebugCapture() { SetDebugSink(&DebugCapture::Sink, this); }
    ~DebugCapture() { SetDebugSink(nullptr, nullptr); }

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    // Lines that contain `text`.
    std::vector<std::string> Matching(const std::string &text) {
        std::vector<std::string> found;
        // Searches a copy, so the mutex is free during the search and lines arriving meanwhile are
        // not seen.
        for (const std::string &line : Lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    bool Contains(const std::string &text) { return !Matching(text).empty(); }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

private:
    static void TARVO_CALL Sink(void *context, const char *line) {
        DebugCapture *self = static_cast<DebugCapture *>(context);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_lines.emplace_back(line);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
