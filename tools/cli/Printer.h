// The one way tarvo-cli writes: whole blocks under one lock, so that callbacks arriving on a
// library thread never cut into the main thread's output, and every byte safe for a terminal.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class CPrinter {
public:
    CPrinter(std::ostream &out, std::ostream &err) : m_pOut(&out), m_pErr(&err) {}
    CPrinter(const CPrinter &) = delete;
    CPrinter &operator=(const CPrinter &) = delete;

    // Results and callbacks.
    void Out(const std::string &block) { Write(*m_pOut, block); }
    // Debug lines, notes and errors.
    void Err(const std::string &block) { Write(*m_pErr, block); }

    // While a prompt shows a line being typed, blocks are held and `wake` is called for each;
    // the prompt writes them with WriteHeld between its redraws. A null `wake` stops holding
    // and writes what was held.
    void HoldOutput(std::function<void()> wake);
    // Writes the held blocks in order; false when none was held.
    bool WriteHeld();

private:
    void Write(std::ostream &stream, const std::string &block);

    std::mutex m_mutex;
    std::ostream *m_pOut;
    std::ostream *m_pErr;
    std::function<void()> m_wake;
    std::vector<std::pair<std::ostream *, std::string>> m_vecHeld;
};
