#pragma once
// The console report of the benchmark programs that print figures of their own as counters: in colour
// only on a terminal, as the library's own report, and with the counters in columns.
#include <benchmark/benchmark.h>

#include <unistd.h>

class ColumnReport : public benchmark::ConsoleReporter {
public:
    ColumnReport() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    // Runs the benchmarks the command line selects with this report.
    static int runAll(int argc, char** argv) {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        ColumnReport report;
        benchmark::RunSpecifiedBenchmarks(&report);
        benchmark::Shutdown();
        return 0;
    }
};
