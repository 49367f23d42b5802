// Ordering formula cells into evaluation levels: one chain of 1M cells (1M
// levels of one cell) and 1,000 independent column chains of 1,000 cells
// (1,000 levels of 1,000 cells).
#include "datatable/model/dag.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

using datatable::Cell;
using datatable::CellSet;
using datatable::FormulaRef;
using datatable::PrecedentMap;

struct Sheet {
    PrecedentMap precedents;
    CellSet cells;
};

// Every cell of `cols` columns of `rows` rows reads the cell above it; the
// top cell reads a literal outside the set.
Sheet column_chains(uint64_t cols, uint64_t rows) {
    Sheet s;
    s.precedents.reserve(cols * rows);
    s.cells.reserve(cols * rows);
    for (uint64_t c = 0; c < cols; ++c) {
        for (uint64_t r = 0; r < rows; ++r) {
            FormulaRef ref = r == 0 ? FormulaRef{std::nullopt, 0, cols, 0, cols}
                                    : FormulaRef{std::nullopt, r - 1, c, r - 1, c};
            s.precedents.emplace(Cell{r, c}, std::vector<FormulaRef>{ref});
            s.cells.insert(Cell{r, c});
        }
    }
    return s;
}

void run(benchmark::State& state, const Sheet& sheet, size_t expected_levels) {
    for (auto _ : state) {
        datatable::RecalcOrder order = datatable::dag::full_order(sheet.precedents, sheet.cells);
        if (order.levels.size() != expected_levels || !order.cyclic.empty()) state.SkipWithError("wrong order");
        benchmark::DoNotOptimize(order);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sheet.cells.size()));
}

void BM_FullOrderChain1M(benchmark::State& state) {
    static const Sheet sheet = column_chains(1, 1'000'000);
    run(state, sheet, 1'000'000);
}
BENCHMARK(BM_FullOrderChain1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FullOrderColumns1000x1000(benchmark::State& state) {
    static const Sheet sheet = column_chains(1'000, 1'000);
    run(state, sheet, 1'000);
}
BENCHMARK(BM_FullOrderColumns1000x1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
