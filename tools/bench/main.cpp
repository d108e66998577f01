/*
 * Runs the registered benchmarks and then prints the figures they reported; an unrecognized
 * argument ends the program with status 1 first.
 */
#include <iostream>

#include <benchmark/benchmark.h>

#include "BenchReport.h"

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintBenchReport(std::cout);
    return 0;
}
