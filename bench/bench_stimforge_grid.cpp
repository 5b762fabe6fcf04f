// The Qt grid of the stimulus pages filled as a workbook's load fills it: rows added one at a time below
// two header rows and a block of spare rows, and signal columns added one at a time. The cost per row and
// per column must not grow with the grid.
#include "QtGrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using stimforge::QtGrid;

std::unique_ptr<QtGrid> headedGrid(int columns) {
    auto grid = std::make_unique<QtGrid>();
    grid->applyGeneralSettings();
    grid->setColumns(columns);
    grid->setRows(14);
    grid->setFixedRows(2);
    for (int c = 0; c < columns; ++c)
        grid->setText(0, c, "Signal");
    return grid;
}

void BM_QtGridAddRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<QtGrid> grid = headedGrid(6);
        for (int r = 2; r < rows + 2; ++r) {
            grid->addRow(r, "10");
            for (int c = 1; c < 6; ++c)
                grid->setText(r, c, "1F");
        }
        benchmark::DoNotOptimize(grid->rows());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_QtGridAddRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QtGridAddColumns(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<QtGrid> grid = headedGrid(1);
        for (int c = 1; c <= columns; ++c) {
            grid->setColumns(c + 1);
            grid->setText(0, c, "PORTB");
            grid->setColumnWidth(c, 900);
        }
        benchmark::DoNotOptimize(grid->columns());
    }
    state.SetItemsProcessed(state.iterations() * columns);
}
BENCHMARK(BM_QtGridAddColumns)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
