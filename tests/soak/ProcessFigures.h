// What a process holds: the figures a soak compares at its start and its end.
#pragma once

#include <cstddef>
#include <ostream>

struct SProcessFigures {
    size_t nRssKiB = 0;
    size_t nHeapBytes = 0;  // allocated and not yet freed
    size_t nThreads = 0;
    size_t nDescriptors = 0;
};

// One arena for every thread, so that the heap figures count every thread's allocations; call
// before any thread starts.
void UseOneHeapArena();

// Hands free heap back to the system first, so that RSS shows what is held, not what is cached.
SProcessFigures MeasureProcess();

std::ostream &operator<<(std::ostream &os, const SProcessFigures &figures);
