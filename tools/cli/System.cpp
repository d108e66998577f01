#include "cli/System.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace {

// The handler writes a byte that stays unread, so every later wait sees the stop at once.
int g_nStopPipe[2] = {-1, -1};
std::atomic<int> g_nStopSignals{0};

void OnStopSignal(int) {
    if (g_nStopSignals.fetch_add(1) > 0) _exit(130);
    const char byte = 1;
    ssize_t written = write(g_nStopPipe[1], &byte, 1);
    (void)written;
}

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadSecret(const char *prompt, std::string &secret) {
    std::cerr << prompt << std::flush;
    termios saved;
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios noEcho = saved;
        noEcho.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, secret));
    if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << std::endl;
    return read;
}

void InstallStopSignals() {
    if (pipe2(g_nStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read that waits for input ends at Ctrl-C
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool WaitForStop(int32_t timeoutMs) {
    if (g_nStopSignals.load() == 0 && g_nStopPipe[0] >= 0) {
        pollfd stop = {g_nStopPipe[0], POLLIN, 0};
        while (poll(&stop, 1, timeoutMs) < 0 && errno == EINTR && g_nStopSignals.load() == 0) {
        }
    }
    return g_nStopSignals.load() > 0;
}

SClockTime LocalClockNow() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    return SClockTime{local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000)};
}

std::string HistoryFilePath() {
    const char *home = getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    return std::string(home) + "/.tarvo_cli_history";
}
