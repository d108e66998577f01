/*
 * Turns raw timings and Linux's /proc data into the percentiles, microseconds and memory size that
 * the benchmarks report.
 */
#include "BenchStats.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

// Only a partial sort is done. Ten samples at 0.5 give index 5, the sixth smallest; at 1.0 the
// index 10 is limited to 9.
double Percentile(std::vector<double> &samples, double fraction) {
    if (samples.empty()) return 0;
    const size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + long(index), samples.end());
    return samples[index];
}

double MicrosBetween(BenchClock::time_point from, BenchClock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

double MicrosSince(BenchClock::time_point from) { return MicrosBetween(from, BenchClock::now()); }

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    // statm counts pages, hence the page size.
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
