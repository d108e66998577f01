// Small statistics over the samples of one benchmark.
#pragma once

#include <chrono>
#include <vector>

typedef std::chrono::steady_clock BenchClock;

// The value below which `fraction` of the samples lie (0 for none); reorders the samples.
double Percentile(std::vector<double> &samples, double fraction);
double MicrosBetween(BenchClock::time_point from, BenchClock::time_point to);
double MicrosSince(BenchClock::time_point from);
// The process's resident set now, in MiB.
double ResidentMiB();
