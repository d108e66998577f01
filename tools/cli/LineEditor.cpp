#include "cli/LineEditor.h"

#include <editline/readline.h>

#include <cstdio>
#include <cstdlib>

namespace {

const int kHistoryLines = 1000;

}  // namespace

CLineEditor::CLineEditor(const std::string &historyPath) : m_strHistoryPath(historyPath) {
    using_history();
    stifle_history(kHistoryLines);
    if (!m_strHistoryPath.empty()) read_history(m_strHistoryPath.c_str());
}

CLineEditor::~CLineEditor() {
    if (!m_strHistoryPath.empty()) write_history(m_strHistoryPath.c_str());
}

bool CLineEditor::ReadLine(const char *prompt, std::string &line) {
    char *text = readline(prompt);
    if (!text) {
        fputs("\n", stdout);  // the prompt's line ends here too
        return false;
    }
    line = text;
    free(text);
    return true;
}

void CLineEditor::Remember(const std::string &line) { add_history(line.c_str()); }
