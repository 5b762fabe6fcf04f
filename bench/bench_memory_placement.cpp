// Best-fit placement of n sections into a region cut into n free holes of varied sizes: the cost should
// grow as n log n, at most 12 times from 10,000 to 100,000 sections.
#include "GrowthReport.h"
#include "MemTarg.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SPACING = 48;

// A data region with one absolute byte every SPACING locations, leaving holes of 24 to 71 bytes.
Memory regionWithHoles(uint32_t holes, std::mt19937& random) {
    Memory region("gpr", 0, holes * SPACING + SPACING - 1, ram, false, false, "");
    std::string err;
    region.setRangeWidths(8, err);
    for (uint32_t i = 0; i < holes; ++i)
        region.allocateAbsSection("abs" + std::to_string(i), i * SPACING + random() % 24, 1, false);
    return region;
}

void BM_BestFitPlacement(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i)
        names.push_back("s" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        std::mt19937 random(7);
        Memory region = regionWithHoles(n, random);
        std::vector<uint32_t> lengths;
        for (uint32_t i = 0; i < n; ++i)
            lengths.push_back(1 + random() % 40);
        state.ResumeTiming();
        for (uint32_t i = 0; i < n; ++i) {
            unsigned short alignment = static_cast<unsigned short>(1 + i % 2);
            if (region.canFit(lengths[i], alignment))
                region.allocateSection(names[i], lengths[i], false, alignment);
        }
        benchmark::DoNotOptimize(region.largestHole());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

} // namespace

BENCHMARK(BM_BestFitPlacement)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

int main(int argc, char** argv) {
    GrowthReport report;
    int status = GrowthReport::runAll(argc, argv, report);
    report.printGrowth("BM_BestFitPlacement", 10000, 100000, 12);
    return status;
}
