// The interactive prompt: line editing and a history kept across runs.
#pragma once

#include <string>

class CLineEditor {
public:
    // Loads the history from `historyPath` (none when it is empty).
    explicit CLineEditor(const std::string &historyPath);
    // Saves the history.
    ~CLineEditor();
    CLineEditor(const CLineEditor &) = delete;
    CLineEditor &operator=(const CLineEditor &) = delete;

    // False at the end of input (Ctrl-D).
    bool ReadLine(const char *prompt, std::string &line);
    void Remember(const std::string &line);

private:
    std::string m_strHistoryPath;
};
