#include "cli/LineEditor.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "cli/System.h"

namespace {

const int kHistoryLines = 1000;
const int kEndOfLineKey = 'E' & 0x1f;   // Ctrl-E
const int kDeleteBackKey = 'H' & 0x1f;  // Ctrl-H

// Keys that tarvo-cli types itself, read before the terminal's: libedit's compatibility
// layer cannot change the line from outside, so Ctrl-C clears it the way a user would.
std::deque<int> g_typedKeys;

int ReadKey(FILE *in) {
    if (!g_typedKeys.empty()) {
        const int key = g_typedKeys.front();
        g_typedKeys.pop_front();
        return key;
    }
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = read(fileno(in), &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return EOF;
    }
}

void ClearLine() {
    g_typedKeys.push_back(kEndOfLineKey);
    for (int i = 0; i < rl_end; ++i) g_typedKeys.push_back(kDeleteBackKey);
    while (!g_typedKeys.empty()) rl_callback_read_char();
}

// libedit's callbacks carry no context: the one editor that reads a line.
CLineEditor *g_pReading = nullptr;

void Drain(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

// The prompt and the typed text leave the screen's last line, so that output takes it.
void EraseLine() {
    fputs("\r\033[K", stdout);
    fflush(stdout);
}

}  // namespace

CLineEditor::CLineEditor(const std::string &historyPath, std::vector<std::string> words)
    : m_strHistoryPath(historyPath), m_vecWords(std::move(words)), m_nWake{-1, -1} {
    if (pipe2(m_nWake, O_CLOEXEC | O_NONBLOCK) != 0) m_nWake[0] = m_nWake[1] = -1;
    rl_catch_signals = 0;  // Ctrl-C reaches tarvo-cli's own signal watcher
    rl_attempted_completion_function = &CLineEditor::Complete;
    rl_getc_function = &ReadKey;
    using_history();
    stifle_history(kHistoryLines);
    if (!m_strHistoryPath.empty()) read_history(m_strHistoryPath.c_str());
}

CLineEditor::~CLineEditor() {
    if (!m_strHistoryPath.empty()) write_history(m_strHistoryPath.c_str());
    for (int fd : m_nWake)
        if (fd >= 0) close(fd);
}

void CLineEditor::OnLine(char *text) {
    CLineEditor *editor = g_pReading;
    if (!editor) return;
    editor->m_bDone = true;
    editor->m_bEnd = !text;
    if (text) editor->m_strLine = text;
    free(text);
}

char *CLineEditor::NextMatch(const char *text, int state) {
    CLineEditor *editor = g_pReading;
    if (state == 0) editor->m_nNextMatch = 0;
    const std::vector<std::string> &words = editor->m_vecWords;
    const size_t length = strlen(text);
    while (editor->m_nNextMatch < words.size()) {
        const std::string &word = words[editor->m_nNextMatch++];
        if (word.compare(0, length, text) == 0) return strdup(word.c_str());
    }
    return nullptr;
}

char **CLineEditor::Complete(const char *text, int start, int) {
    rl_attempted_completion_over = 1;  // words only, never file names
    // Inside a JSON text ("key":"getl) the completed key is followed by nothing.
    rl_completion_append_character = start > 0 && rl_line_buffer[start - 1] == '"' ? '\0' : ' ';
    return g_pReading ? rl_completion_matches(text, &CLineEditor::NextMatch) : nullptr;
}

bool CLineEditor::ReadLine(const char *prompt, std::string &line, CPrinter &printer) {
    g_pReading = this;
    m_bDone = m_bEnd = false;
    m_strLine.clear();
    const int wake = m_nWake[1];
    printer.HoldOutput([wake] {
        const char byte = 1;
        ssize_t written = write(wake, &byte, 1);
        (void)written;
    });
    rl_callback_handler_install(prompt, &CLineEditor::OnLine);
    bool bTerminated = false;
    while (!m_bDone && !bTerminated) {
        pollfd waits[3] = {
            {STDIN_FILENO, POLLIN, 0}, {m_nWake[0], POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
        if (poll(waits, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[1].revents) {
            Drain(m_nWake[0]);
            EraseLine();
            printer.WriteHeld();
            rl_forced_update_display();
        }
        if (waits[2].revents) {
            if (TakeInterrupt()) {  // Ctrl-C: a fresh, empty line
                ClearLine();
                fputs("^C\n", stdout);
                rl_forced_update_display();
            } else {
                bTerminated = true;
            }
        }
        if (!m_bDone && !bTerminated && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
            rl_callback_read_char();
    }
    rl_callback_handler_remove();
    if (m_bEnd || bTerminated) fputs("\n", stdout);  // the prompt's line ends here too
    fflush(stdout);
    printer.HoldOutput(nullptr);
    g_pReading = nullptr;
    line = m_strLine;
    return m_bDone && !m_bEnd;
}

void CLineEditor::Remember(const std::string &line) { add_history(line.c_str()); }
