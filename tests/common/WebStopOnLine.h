// Sets a stop flag from the debug channel when a line holding a given text is written: the flag
// then turns up set exactly after that point of an exchange, with no timing involved.
#pragma once

#include <atomic>
#include <cstring>
#include <string>

#include "support/Log.h"

class WebStopOnLine {
public:
    explicit WebStopOnLine(const std::string &text) : m_text(text) { SetDebugSink(&Sink, this); }
    ~WebStopOnLine() { SetDebugSink(nullptr, nullptr); }
    WebStopOnLine(const WebStopOnLine &) = delete;
    WebStopOnLine &operator=(const WebStopOnLine &) = delete;

    const std::atomic<bool> *Flag() const { return &m_bStop; }

private:
    static void TARVO_CALL Sink(void *context, const char *line) {
        WebStopOnLine *self = static_cast<WebStopOnLine *>(context);
        if (strstr(line, self->m_text.c_str())) self->m_bStop.store(true);
    }

    const std::string m_text;
    std::atomic<bool> m_bStop{false};
};
