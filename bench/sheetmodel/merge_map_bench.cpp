// MergeMap::is_merged over a visible frame of 2,000 cells (50 rows by 40
// columns) on a sheet with 10,000 merged ranges, as the painter asks it once
// per cell, against a bare lookup of the same cells in one hash set of the
// covered cells: with the merge map's own seeded hash, and with std::hash
// (the identity on integers, which keeps neighbouring cells in neighbouring
// buckets). Counters in ns per cell.
#include "sheetcore/merge_map.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <unordered_set>

namespace {

struct Frame {
    sheetcore::MergeMap merges;
    std::unordered_set<uint64_t, sheetcore::detail::PackedCellHash> covered;
    std::unordered_set<uint64_t> covered_std;

    Frame() {
        // 2 x 3 blocks on a 100 x 100 lattice of 5 x 4 cells: 10,000 ranges
        // over rows 0..499 and columns 0..399.
        for (uint64_t i = 0; i < 100; ++i) {
            for (uint64_t j = 0; j < 100; ++j) {
                const sheetcore::MergeRange m{i * 5, j * 4, 2, 3};
                merges.add(m);
                for (uint64_t r = m.row; r <= m.last_row(); ++r)
                    for (uint64_t c = m.col; c <= m.last_col(); ++c) {
                        covered.insert(r << 32 | c);
                        covered_std.insert(r << 32 | c);
                    }
            }
        }
    }
};

constexpr uint64_t kRow0 = 200, kCol0 = 120, kRows = 50, kCols = 40;

void BM_MergeMapFrame(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    static const Frame frame;
    if (frame.merges.size() != 10'000) state.SkipWithError("wrong merge count");
    double merge_ns = 0, bare_ns = 0, std_ns = 0;
    uint64_t hits = 0, bare_hits = 0, std_hits = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (uint64_t r = kRow0; r < kRow0 + kRows; ++r)
            for (uint64_t c = kCol0; c < kCol0 + kCols; ++c) hits += frame.merges.is_merged(r, c);
        const auto t1 = Clock::now();
        for (uint64_t r = kRow0; r < kRow0 + kRows; ++r)
            for (uint64_t c = kCol0; c < kCol0 + kCols; ++c) bare_hits += frame.covered.contains(r << 32 | c);
        const auto t2 = Clock::now();
        for (uint64_t r = kRow0; r < kRow0 + kRows; ++r)
            for (uint64_t c = kCol0; c < kCol0 + kCols; ++c) std_hits += frame.covered_std.contains(r << 32 | c);
        const auto t3 = Clock::now();
        merge_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bare_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        std_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(bare_hits);
    benchmark::DoNotOptimize(std_hits);
    const double cells = static_cast<double>(state.iterations()) * kRows * kCols;
    state.counters["is_merged_ns_per_cell"] = merge_ns / cells;
    state.counters["bare_seeded_ns_per_cell"] = bare_ns / cells;
    state.counters["bare_std_hash_ns_per_cell"] = std_ns / cells;
    state.counters["ratio_to_seeded"] = merge_ns / bare_ns;
    state.counters["ratio_to_std_hash"] = merge_ns / std_ns;
}
BENCHMARK(BM_MergeMapFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
