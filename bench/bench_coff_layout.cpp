// Laying out an object of many functions over a full line table, and reading it back: both should grow
// about linearly with the number of functions and lines.
#include "Coff.h"
#include "HostileImages.h"
#include "UtError.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_LayOutFunctions(benchmark::State& state) {
    const uint32_t functions = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> image = hostile::manyFunctions(functions, 65535);
    Error::quiet(true);
    std::unique_ptr<Coff> coff = Coff::make(ByteView(image.data(), image.size()), 0, "functions.o");
    for (auto _ : state)
        benchmark::DoNotOptimize(coff->preWrite());
    state.SetComplexityN(functions);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * functions);
}

void BM_ReadFunctions(benchmark::State& state) {
    const uint32_t functions = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> image = hostile::manyFunctions(functions, 65535);
    Error::quiet(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(Coff::make(ByteView(image.data(), image.size()), 0, "functions.o"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

} // namespace

BENCHMARK(BM_LayOutFunctions)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadFunctions)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
