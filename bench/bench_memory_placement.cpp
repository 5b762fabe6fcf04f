// Best-fit placement of n sections into a region cut into n free holes of varied sizes: the cost should
// grow as n log n, at most 12 times from 10,000 to 100,000 sections, which BM_GrowthOfBestFitPlacement
// prints as `growth` beside `goal`.
#include "ColumnReport.h"
#include "MemTarg.h"
#include "RoundFigures.h"
#include "ShortRunHeap.h"

#include <benchmark/benchmark.h>

#include <memory>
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

// A region of n holes and n sections of varied lengths to place in it.
struct Placement {
    explicit Placement(uint32_t n) : random(7), region(regionWithHoles(n, random)) {
        for (uint32_t i = 0; i < n; ++i) {
            names.push_back("s" + std::to_string(i));
            lengths.push_back(1 + random() % 40);
        }
    }
    void place() {
        for (uint32_t i = 0; i < names.size(); ++i) {
            unsigned short alignment = static_cast<unsigned short>(1 + i % 2);
            if (region.canFit(lengths[i], alignment))
                region.allocateSection(names[i], lengths[i], false, alignment);
        }
        benchmark::DoNotOptimize(region.largestHole());
    }

    std::mt19937 random;
    Memory region;
    std::vector<std::string> names;
    std::vector<uint32_t> lengths;
};

void BM_BestFitPlacement(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto placement = std::make_unique<Placement>(n);
        state.ResumeTiming();
        placement->place();
        state.PauseTiming();
        placement.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// The processor time of one placement of n sections, in ms.
double placementMilliseconds(uint32_t n) {
    const auto placement = std::make_unique<Placement>(n);
    const double start = processMilliseconds();
    placement->place();
    return processMilliseconds() - start;
}

// How placement grows from 10,000 sections to 100,000: every round places both, and the growth is the
// median of the rounds' ratios, so that a change of the machine's pace between two measurements apart
// does not pass for growth (or hide it).
void BM_GrowthOfBestFitPlacement(benchmark::State& state) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const double small = placementMilliseconds(10000);
        ratios.push_back(placementMilliseconds(100000) / small);
    }
    state.counters["growth"] = median(ratios);
    state.counters["goal"] = 12;
}

} // namespace

BENCHMARK(BM_BestFitPlacement)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_GrowthOfBestFitPlacement)->Iterations(11)->Unit(benchmark::kMillisecond);

// The placements run in a heap set up as the linker's own. In a heap left as it is, a placement's
// memory is given back and faulted in again from one placement to the next, a part of the growth that
// the program does not have.
int main(int argc, char** argv) {
    prepareHeapForShortRun();
    return ColumnReport::runAll(argc, argv);
}
