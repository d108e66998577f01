// The one way tarvo-cli writes: whole blocks under one lock, so that callbacks arriving on a
// library thread never cut into the main thread's output, and every byte safe for a terminal.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

class CPrinter {
public:
    CPrinter(std::ostream &out, std::ostream &err) : m_pOut(&out), m_pErr(&err) {}
    CPrinter(const CPrinter &) = delete;
    CPrinter &operator=(const CPrinter &) = delete;

    // Results and callbacks.
    void Out(const std::string &block) { Write(*m_pOut, block); }
    // Debug lines, notes and errors.
    void Err(const std::string &block) { Write(*m_pErr, block); }

private:
    void Write(std::ostream &stream, const std::string &block);

    std::mutex m_mutex;
    std::ostream *m_pOut;
    std::ostream *m_pErr;
};
