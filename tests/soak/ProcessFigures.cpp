/*
 * Takes a snapshot of what the calling process holds, partly from Linux's /proc and partly from
 * glibc's malloc statistics, and prints it as one line. A source that cannot be opened gives 0
 * rather than an error.
 */
#include "ProcessFigures.h"

#include <dirent.h>
#include <malloc.h>

#include <fstream>
#include <string>

namespace {

// A "Name:   value" line of /proc/self/status.
size_t StatusValue(const std::string &name) {
    // The colon is part of the match, so a name that merely begins another one does not take its
    // line. The VmRSS line ends in a unit, at which stoul stops.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::stoul(line.substr(name.size() + 1));
    return 0;
}

size_t OpenDescriptors() {
    DIR *folder = opendir("/proc/self/fd");
    if (!folder) return 0;
    size_t count = 0;
    while (dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count - 1;  // the folder's own
}

}  // namespace

void UseOneHeapArena() { mallopt(M_ARENA_MAX, 1); }

SProcessFigures MeasureProcess() {
    malloc_trim(0);
    SProcessFigures figures;
    figures.nRssKiB = StatusValue("VmRSS");
    const struct mallinfo2 heap = mallinfo2();
    // Blocks that malloc maps on their own are not in uordblks, so hblkhd adds them.
    figures.nHeapBytes = heap.uordblks + heap.hblkhd;
    figures.nThreads = StatusValue("Threads");
    figures.nDescriptors = OpenDescriptors();
    return figures;
}

std::ostream &operator<<(std::ostream &os, const SProcessFigures &figures) {
    return os << "RSS " << figures.nRssKiB << " KiB, heap in use " << figures.nHeapBytes / 1024
              << " KiB, threads " << figures.nThreads << ", open descriptors "
              << figures.nDescriptors;
}
