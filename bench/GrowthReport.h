#pragma once
// A console report that also keeps each run's processor time, so that a benchmark program can print how
// its cost grew from one size to another beside the goal for it. Figures are printed, never judged: a
// short run on a busy machine is only a hint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class GrowthReport : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal, as the library's own report.
    GrowthReport() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the size, else the one run.
        for (const Run& run : runs) {
            const std::string size = run.run_name.function_name + "/" + run.run_name.args;
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                cMedians[size] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                cCpu[size] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "<family> <small> -> <large>: <ratio>x the processor time (goal: at most <goal>x)", when both ran.
    void printGrowth(const std::string& family, long small, long large, double goal) const {
        const std::map<std::string, double>& times = cMedians.empty() ? cCpu : cMedians;
        auto from = times.find(family + "/" + std::to_string(small));
        auto to = times.find(family + "/" + std::to_string(large));
        if (from == times.end() || to == times.end() || from->second <= 0)
            return;
        std::printf("growth %s %ld -> %ld: %.2fx the processor time%s (goal: at most %gx)\n", family.c_str(),
                    small, large, to->second / from->second, cMedians.empty() ? "" : " (medians)", goal);
        std::fflush(stdout);
    }

    // Runs the benchmarks the command line selects with this report.
    static int runAll(int argc, char** argv, GrowthReport& report) {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks(&report);
        benchmark::Shutdown();
        return 0;
    }

private:
    std::map<std::string, double> cCpu;
    std::map<std::string, double> cMedians;
};
