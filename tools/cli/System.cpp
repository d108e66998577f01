#include "cli/System.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

// Ctrl-C and SIGTERM are blocked in every thread, the library's included, and taken by one
// watcher thread, so no other thread's system call is ever cut short by them. The watcher
// writes a byte that stays unread, so that every later wait sees the stop at once, and wakes
// the main thread from a read of the prompt with SIGUSR1.
int g_nStopPipe[2] = {-1, -1};
std::atomic<int> g_nStopSignals{0};
std::atomic<bool> g_bTerminate{false};  // SIGTERM: the end, also at the prompt
pthread_t g_hMainThread;

// The terminal's mode while a password is read without echo, restored on every way out.
termios g_savedTerminal;
std::atomic<bool> g_bEchoOff{false};

std::string g_strPendingInput;  // read from standard input, not yet a whole line

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

void OnWake(int) {}

void WatchStopSignals() {
    const sigset_t signals = StopSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        if (signal == SIGTERM) g_bTerminate.store(true);
        if (g_nStopSignals.fetch_add(1) > 0) {
            if (g_bEchoOff.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
            _exit(130);
        }
        const char byte = 1;
        ssize_t written = write(g_nStopPipe[1], &byte, 1);
        (void)written;
        pthread_kill(g_hMainThread, SIGUSR1);
    }
}

bool StopAsked() { return g_nStopSignals.load() > 0; }

// Waits until standard input can be read or a stop was asked for; true when it can be read.
bool WaitForInput() {
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {g_nStopPipe[0], POLLIN, 0}};
    while (!StopAsked()) {
        if (poll(waits, g_nStopPipe[0] >= 0 ? 2 : 1, -1) >= 0) return !StopAsked();
        if (errno != EINTR) return false;
    }
    return false;
}

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

int StopSignalFd() { return g_nStopPipe[0]; }

bool TakeInterrupt() {
    if (g_bTerminate.load() || g_nStopSignals.load() == 0) return false;
    g_nStopSignals.store(0);
    char bytes[16];
    while (read(g_nStopPipe[0], bytes, sizeof bytes) > 0) {
    }
    return true;
}

bool ReadInputLine(std::string &line) {
    for (;;) {
        const size_t newline = g_strPendingInput.find('\n');
        if (newline != std::string::npos) {
            line = g_strPendingInput.substr(0, newline);
            g_strPendingInput.erase(0, newline + 1);
            return true;
        }
        if (!WaitForInput()) return false;
        char chunk[4096];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {  // the end of input: a last line without a newline still counts
            line.swap(g_strPendingInput);
            g_strPendingInput.clear();
            return !line.empty();
        }
        g_strPendingInput.append(chunk, size_t(got));
    }
}

bool ReadSecret(const char *prompt, std::string &secret) {
    std::cerr << prompt << std::flush;
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        termios noEcho = g_savedTerminal;
        noEcho.c_lflag &= ~tcflag_t(ECHO);
        g_bEchoOff.store(tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho) == 0);
    }
    const bool read = ReadInputLine(secret);
    if (g_bEchoOff.exchange(false)) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::cerr << std::endl;
    return read;
}

void InstallStopSignals() {
    // Standard streams that were closed get /dev/null, so that no file of ours takes their place.
    for (int fd = open("/dev/null", O_RDWR); fd >= 0; fd = open("/dev/null", O_RDWR)) {
        if (fd > STDERR_FILENO) {
            close(fd);
            break;
        }
    }
    if (pipe2(g_nStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction wake = {};
    wake.sa_handler = OnWake;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0;  // no SA_RESTART: the prompt's read ends
    sigaction(SIGUSR1, &wake, nullptr);
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // threads started from now on inherit it
    g_hMainThread = pthread_self();
    std::thread(WatchStopSignals).detach();
}

bool WaitForStop(int32_t timeoutMs) {
    if (!StopAsked() && g_nStopPipe[0] >= 0) {
        pollfd stop = {g_nStopPipe[0], POLLIN, 0};
        while (poll(&stop, 1, timeoutMs) < 0 && errno == EINTR && !StopAsked()) {
        }
    }
    return StopAsked();
}

SClockTime LocalClockNow() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    return SClockTime{local.tm_hour,        local.tm_min,  local.tm_sec,
                      int(now.tv_nsec / 1000000), local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday,        int(local.tm_gmtoff / 60)};
}

std::string HistoryFilePath() {
    const char *home = getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    return std::string(home) + "/.tarvo_cli_history";
}

std::string ProfilePath(const std::string &name) {
    const char *config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/tarvo/" + name + ".json";
    const char *home = getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    return std::string(home) + "/.config/tarvo/" + name + ".json";
}

std::string ProbeServer(const std::string &host, uint16_t port) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return host + " does not resolve";
    sockaddr_in address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return strerror(errno);
    std::string reason;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            reason = strerror(errno);
        } else {
            pollfd wait = {fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            if (poll(&wait, 1, 1000) <= 0)
                reason = "no answer within 1 s";
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error)
                reason = strerror(error);
        }
    }
    close(fd);
    if (!reason.empty()) reason[0] = char(tolower(reason[0]));
    return reason;
}
