// Writing and reading 1M cells through the cell store in three layouts:
// sparse rows, dense rows and dense rows that grow at the front.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sheetcore/cell_store.h"

namespace {

constexpr std::uint32_t kCells = 1'000'000;

// A pool of distinct texts, so writes mix new and already interned texts.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> pool = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 4096; ++i) v.push_back("cell text " + std::to_string(i));
        return v;
    }();
    return pool;
}

struct Layout {
    std::uint32_t rows;
    std::uint32_t cols_per_row;
    std::uint32_t col_stride;  // sparse: 4 cells over 16 columns never reach a quarter
    bool reverse;              // write each row right to left (front growth)
};

constexpr Layout kSparse{kCells / 3, 3, 7, false};       // 3 cells per row stay sparse
constexpr Layout kDense{1000, 1000, 1, false};           // dense runs of 1000
constexpr Layout kFrontGrowth{10'000, 100, 1, true};     // 100-cell runs built right to left

std::uint32_t col_of(const Layout& l, std::uint32_t i) {
    const std::uint32_t k = l.reverse ? l.cols_per_row - 1 - i : i;
    return k * l.col_stride;
}

void fill(sheetcore::CellStore& store, const Layout& l) {
    const auto& pool = texts();
    std::size_t n = 0;
    for (std::uint32_t r = 0; r < l.rows; ++r) {
        for (std::uint32_t i = 0; i < l.cols_per_row; ++i) {
            store.set_text(r, col_of(l, i), pool[n++ % pool.size()]);
        }
    }
}

void write_cells(benchmark::State& state, const Layout& l) {
    for (auto _ : state) {
        sheetcore::CellStore store;
        fill(store, l);
        benchmark::DoNotOptimize(store.row_count());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{l.rows} * l.cols_per_row);
    state.counters["cells_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * l.rows * l.cols_per_row,
        benchmark::Counter::kIsRate);
}

void read_cells(benchmark::State& state, const Layout& l) {
    sheetcore::CellStore store;
    fill(store, l);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (std::uint32_t r = 0; r < l.rows; ++r) {
            for (std::uint32_t i = 0; i < l.cols_per_row; ++i) {
                bytes += store.text_at(r, col_of(l, i)).size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{l.rows} * l.cols_per_row);
    state.counters["cells_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * l.rows * l.cols_per_row,
        benchmark::Counter::kIsRate);
}

void BM_CellStoreWriteSparseRows(benchmark::State& s) { write_cells(s, kSparse); }
void BM_CellStoreReadSparseRows(benchmark::State& s) { read_cells(s, kSparse); }
void BM_CellStoreWriteDenseRows(benchmark::State& s) { write_cells(s, kDense); }
void BM_CellStoreReadDenseRows(benchmark::State& s) { read_cells(s, kDense); }
void BM_CellStoreWriteFrontGrowth(benchmark::State& s) { write_cells(s, kFrontGrowth); }
void BM_CellStoreReadFrontGrowth(benchmark::State& s) { read_cells(s, kFrontGrowth); }

BENCHMARK(BM_CellStoreWriteSparseRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellStoreReadSparseRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellStoreWriteDenseRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellStoreReadDenseRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellStoreWriteFrontGrowth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellStoreReadFrontGrowth)->Unit(benchmark::kMillisecond);

}  // namespace
