/*
 * Reads whole files and cuts out first lines.
 */
#include "common/Credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char kPasswordVariable[] = "TARVO_PASSWORD";

// Without a line break the whole text is returned.
std::string FirstLine(const std::string &text) { return text.substr(0, text.find_first_of("\r\n")); }

bool ReadTextFile(const std::string &path, std::string &text, bool &bPrivate, std::string &error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    // Asks the open descriptor, so the answer concerns the very file being read: mode 0600 is
    // private, 0640 is not.
    bPrivate = S_ISREG(info.st_mode) && (info.st_mode & 077) == 0;
    text.clear();
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(got));
    const bool bRead = got == 0;
    // Must precede close, which can change errno.
    if (!bRead) error = strerror(errno);
    close(fd);
    return bRead;
}
