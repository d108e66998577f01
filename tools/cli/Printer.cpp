/*
 * Writes each block to its stream at once or, while a wake function is set, queues it already made
 * printable for WriteHeld.
 */
#include "cli/Printer.h"

#include "cli/JsonView.h"

void CPrinter::Write(std::ostream &stream, const std::string &block) {
    std::string text = PrintableText(block);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_wake) {
        m_vecHeld.emplace_back(&stream, std::move(text));
        // Called with the mutex held, so the function must not use this printer itself.
        m_wake();
        return;
    }
    stream << text;
    stream.flush();
}

void CPrinter::HoldOutput(std::function<void()> wake) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_wake = std::move(wake);
        if (m_wake) return;
    }
    // Outside the scope above because WriteHeld takes the same, non-recursive mutex.
    WriteHeld();
}

bool CPrinter::WriteHeld() {
    std::vector<std::pair<std::ostream *, std::string>> held;
    std::lock_guard<std::mutex> guard(m_mutex);
    held.swap(m_vecHeld);
    for (auto &block : held) {
        *block.first << block.second;
        block.first->flush();
    }
    return !held.empty();
}
