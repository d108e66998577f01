// Text code pages, the debug channel, the executable, the state folder and file appends.
#include "platform/Backend.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

// The local code page is UTF-8: both conversions copy the text.
std::string Utf8ToLocal(const char *text) { return text ? std::string(text) : std::string(); }
std::string LocalToUtf8(const char *text) { return text ? std::string(text) : std::string(); }

// POSIX has no system-wide debugger channel: without a sink the line is dropped.
bool DebugChannelListening() { return false; }
void DebugChannelWrite(const char *) {}

std::string ExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

std::string HomeFolder() {
    const char *home = getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// mkdir -p with private permissions, as the state folder should be.
bool MakePath(const std::string &path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string SystemStateFolder() {
    std::string base;
    const char *state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        base = state;
    } else {
        std::string home = HomeFolder();
        if (home.empty()) return std::string();
        base = home + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return MakePath(base) ? base : std::string();
}

char PathSeparator() { return '/'; }

bool PathExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

bool MakeDirectory(const std::string &path) { return mkdir(path.c_str(), 0700) == 0; }

namespace {

bool WriteAll(int fd, const char *text) {
    size_t left = 0;
    while (text[left]) ++left;
    while (left > 0) {
        ssize_t n = write(fd, text, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace

bool FileAppend(const std::string &path, const char *part1, const char *part2) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = (!part1 || WriteAll(fd, part1)) && (!part2 || WriteAll(fd, part2));
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

int LastErrorCode() { return errno; }

// Nothing cuts the library's threads off before its static objects go.
bool ProcessEnding() { return false; }

}  // namespace plat
