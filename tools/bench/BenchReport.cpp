#include "BenchReport.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<SBenchFigure> &Figures() {
    static std::vector<SBenchFigure> figures;
    return figures;
}

std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

double RatioOf(const SBenchFigure &figure) {
    return figure.floor > 0 ? figure.value / figure.floor : 0;
}

std::string TargetText(const SBenchFigure &figure) {
    const double ratio = RatioOf(figure);
    switch (figure.target) {
    case EBenchTarget::RatioAtMost:
        return "ratio <= " + Number(figure.limit) + (ratio <= figure.limit ? " (met)" : " (not met)");
    case EBenchTarget::RatioAtLeast:
        return "ratio >= " + Number(figure.limit) + (ratio >= figure.limit ? " (met)" : " (not met)");
    case EBenchTarget::ValueAtMost:
        return "<= " + Number(figure.limit) + " " + figure.strUnit +
               (figure.value <= figure.limit ? " (met)" : " (not met)");
    case EBenchTarget::ValueAtLeast:
        return ">= " + Number(figure.limit) + " " + figure.strUnit +
               (figure.value >= figure.limit ? " (met)" : " (not met)");
    case EBenchTarget::None:
        break;
    }
    return "";
}

}  // namespace

void ReportFigure(const SBenchFigure &figure) {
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
        snprintf(line, sizeof line, "%-44s %14s  %-36s %12s %7s  %s\n", figure.strName.c_str(),
                 value.c_str(), figure.strFloor.c_str(),
                 bFloor ? (Number(figure.floor) + " " + figure.strUnit).c_str() : "",
                 bFloor ? Number(RatioOf(figure)).c_str() : "", TargetText(figure).c_str());
        out << line;
    }
}
