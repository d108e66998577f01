// How far a step grows the test process's resident memory at its peak: the peak is set back to
// the present first, so earlier steps do not count. Measured on Linux only, and not under the
// sanitizers, whose allocators keep freed memory on purpose.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_TEST_MEMORY_MEASURED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVO_TEST_MEMORY_MEASURED 0
#endif
#endif
#if !defined(TARVO_TEST_MEMORY_MEASURED) && defined(__linux__)
#define TARVO_TEST_MEMORY_MEASURED 1
#elif !defined(TARVO_TEST_MEMORY_MEASURED)
#define TARVO_TEST_MEMORY_MEASURED 0
#endif

class PeakMemoryGrowth {
public:
    static bool Measured() { return TARVO_TEST_MEMORY_MEASURED != 0; }

    // From now on.
    PeakMemoryGrowth() {
        if (!Measured()) return;
        // "5" sets the peak back to the resident size of now.
        std::ofstream("/proc/self/clear_refs") << "5";
        m_nStartKb = StatusKb("VmRSS:");
    }

    // Kibibytes the peak grew since the start; 0 when nothing is measured.
    size_t Kb() const {
        if (!Measured()) return 0;
        const size_t peak = StatusKb("VmHWM:");
        return peak > m_nStartKb ? peak - m_nStartKb : 0;
    }

private:
    static size_t StatusKb(const std::string &name) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, name.size(), name) == 0) return std::stoul(line.substr(name.size()));
        return 0;
    }

    size_t m_nStartKb = 0;
};
