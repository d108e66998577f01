// The interactive prompt on libedit's callback interface: the typed line stays whole while
// results and callbacks print above it, Tab completes from a list of words, Ctrl-C clears
// the line, Ctrl-D on an empty line ends it; a history kept across runs.
#pragma once

#include <string>
#include <vector>

#include "cli/Printer.h"

class CLineEditor {
public:
    // Loads the history from `historyPath` (none when it is empty); `words` are completed.
    CLineEditor(const std::string &historyPath, std::vector<std::string> words);
    // Saves the history.
    ~CLineEditor();
    CLineEditor(const CLineEditor &) = delete;
    CLineEditor &operator=(const CLineEditor &) = delete;

    // False at the end of input (Ctrl-D) or when SIGTERM asked for the end. Blocks that
    // `printer` gets meanwhile are written above the line, which is then drawn again.
    bool ReadLine(const char *prompt, std::string &line, CPrinter &printer);
    void Remember(const std::string &line);

private:
    static void OnLine(char *text);
    static char **Complete(const char *text, int start, int end);
    static char *NextMatch(const char *text, int state);

    std::string m_strHistoryPath;
    std::vector<std::string> m_vecWords;
    size_t m_nNextMatch = 0;  // where the completion's search goes on
    int m_nWake[2];
    bool m_bDone = false;
    bool m_bEnd = false;
    std::string m_strLine;
};
