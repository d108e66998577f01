/*
 * Gathers benchmark figures in one list for the whole process and prints them as an aligned table.
 * ReportFigure stores or replaces an entry while benchmarks run, and PrintBenchReport later
 * formats the entries in the order they were first reported. The list has no lock, so calls must
 * not overlap.
 */
#include "BenchReport.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<SBenchFigure> &Figures() {
    // Built on first use, so the list is ready however early a figure is reported.
    static std::vector<SBenchFigure> figures;
    return figures;
}

// Larger values get fewer decimals: 123.4 prints as "123", 12.34 as "12.3" and 1.234 as "1.23".
// The choice uses the unrounded value, so 99.96 prints as "100.0".
std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

double RatioOf(const SBenchFigure &figure) {
    return figure.floor > 0 ? figure.value / figure.floor : 0;
}

// Targets are judged on unrounded numbers. A ratio of 1.004 against a limit of 1 prints as "1.00"
// and is still not met.
std::string TargetText(const SBenchFigure &figure) {
    const double ratio = RatioOf(figure);
    const std::string limit = Number(figure.limit);
    const auto met = [](bool bMet) { return bMet ? " (met)" : " (not met)"; };
    switch (figure.target) {
    case EBenchTarget::RatioAtMost:
        return "ratio <= " + limit + met(ratio <= figure.limit);
    case EBenchTarget::RatioAtLeast:
        return "ratio >= " + limit + met(ratio >= figure.limit);
    case EBenchTarget::ValueAtMost:
        return "<= " + limit + " " + figure.strUnit + met(figure.value <= figure.limit);
    case EBenchTarget::ValueAtLeast:
        return ">= " + limit + " " + figure.strUnit + met(figure.value >= figure.limit);
    case EBenchTarget::None:
        break;
    }
    return "";
}

}  // namespace

void ReportFigure(const SBenchFigure &figure) {
    // Google Benchmark may run a function several times while it settles the iteration count.
    // Replacing in place leaves one row per name, at its first position.
    for (SBenchFigure &kept : Figures()) {
        if (kept.strName == figure.strName) {
            kept = figure;
            return;
        }
    }
    Figures().push_back(figure);
}

void PrintBenchReport(std::ostream &out) {
    if (Figures().empty()) return;
    out << "\nFigures beside their floors (same run)\n";
    char line[512];
    snprintf(line, sizeof line, "%-44s %14s  %-36s %12s %7s  %s\n", "figure", "value", "floor",
             "floor value", "ratio", "target");
    out << line;
    for (const SBenchFigure &figure : Figures()) {
        const std::string value = Number(figure.value) + " " + figure.strUnit;
        const bool bFloor = !figure.strFloor.empty();
        // The temporary strings behind these c_str() calls live until the whole call ends, so they
        // must stay inside it.
        snprintf(line, sizeof line, "%-44s %14s  %-36s %12s %7s  %s\n", figure.strName.c_str(),
                 value.c_str(), figure.strFloor.c_str(),
                 bFloor ? (Number(figure.floor) + " " + figure.strUnit).c_str() : "",
                 bFloor ? Number(RatioOf(figure)).c_str() : "", TargetText(figure).c_str());
        out << line;
    }
}
