// The figures of one run beside the floors measured in the same run, printed as one table
// after the benchmarks, each with the target it is judged by.
#pragma once

#include <ostream>
#include <string>

// What a figure is held to: its ratio to the floor, or its own value, at most or at least.
enum class EBenchTarget { None, RatioAtMost, RatioAtLeast, ValueAtMost, ValueAtLeast };

struct SBenchFigure {
    std::string strName;
    double value = 0;
    std::string strUnit;
    std::string strFloor;  // what the figure is compared with; empty: no floor
    double floor = 0;
    EBenchTarget target = EBenchTarget::None;
    double limit = 0;
};

// Keeps the figure for the table (a later figure of the same name replaces it).
void ReportFigure(const SBenchFigure &figure);
void PrintBenchReport(std::ostream &out);
