// The threads the test process has now: the threads that the library starts and ends show in
// it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

inline std::set<unsigned long> ThreadIdsOfProcess() {
    std::set<unsigned long> ids;
#ifdef _WIN32
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ids.insert(entry.th32ThreadID);
    CloseHandle(snapshot);
#else
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(tasks))
            if (entry->d_name[0] != '.') ids.insert(std::strtoul(entry->d_name, nullptr, 10));
        closedir(tasks);
    }
#endif
    return ids;
}

inline size_t ThreadsOfProcess() { return ThreadIdsOfProcess().size(); }

// Whether any of `ids` still runs.
inline bool AnyThreadRuns(const std::set<unsigned long> &ids) {
    const std::set<unsigned long> now = ThreadIdsOfProcess();
    for (unsigned long id : ids)
        if (now.count(id)) return true;
    return false;
}

// Whether any of `ids` still runs once joined. Under qemu-user a join returns a moment before
// the joined thread's task has ended (the emulator wakes the joiner first), so there a joined
// thread is given up to a second to go.
inline bool AnyThreadLeft(const std::set<unsigned long> &ids) {
#ifdef TARVO_TESTS_EMULATED
    for (int tries = 0; tries < 100 && AnyThreadRuns(ids); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
    return AnyThreadRuns(ids);
}
