// Array functions on the user's path: a formula typed into a cell through
// the commit and recalculated until its block is written, against the
// standard library doing the bare work on the same rows in the same run.
//
// VX_BENCH_ARRAY_ROWS sets the row count (default 1,000,000).
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace datatable {
namespace {

// Background work is only stored here, and the benchmarks run it themselves on their own thread.
// The timed part therefore holds the whole recalculation, and nothing goes on after it.
class DrainHost : public SheetHost {
public:
    std::vector<std::function<UiStep()>> queue;
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { queue.push_back(std::move(work)); }
};

// Digits are read up to the first other character, so 1e6 gives 1 row and a word gives 0; write
// the count out in full.
uint64_t row_count() {
    if (const char* env = std::getenv("VX_BENCH_ARRAY_ROWS")) return std::strtoull(env, nullptr, 10);
    return 1'000'000;
}

// Mixed keys: integers, decimals, number texts with exponents, NaN, words
// and blanks, and a second column of labels.
std::vector<std::pair<std::string, std::string>> mixed_rows(uint64_t n) {
    // The seed is fixed, so every call with the same n returns the same rows, and the formulas and
    // their standard library peers work on equal input.
    std::mt19937_64 gen(7);
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        std::string key;
        // The cases draw one, two or three numbers from the generator in all, so a change to one
        // case shifts every row after it. About one row in six has an empty key, and one in eight
        // of case 3 is nan.
        switch (gen() % 6) {
            case 0: key = std::to_string(gen() % 100000); break;
            case 1: key = std::to_string(static_cast<double>(gen() % 1000000) / 7.0); break;
            case 2: key = std::to_string(gen() % 1000) + "e3"; break;
            case 3: key = gen() % 8 == 0 ? "nan" : "word" + std::to_string(gen() % 5000); break;
            case 4: key = "Label " + std::to_string(gen() % 20000); break;
            default: key = ""; break;
        }
        rows.emplace_back(std::move(key), "r" + std::to_string(i));
    }
    return rows;
}

// A table with its input in columns A and B. The table owns the host, and the raw pointer is kept
// only to reach its queue, so it is valid as long as the table lives.
struct Sheet {
    DrainHost* host = nullptr;
    std::unique_ptr<DataTable> table;

    explicit Sheet(const std::vector<std::pair<std::string, std::string>>& rows, bool two_columns) {
        auto h = std::make_unique<DrainHost>();
        host = h.get();
        table = std::make_unique<DataTable>(std::move(h));
        for (uint64_t r = 0; r < rows.size(); ++r) {
            // A blank key is not written, so its cell stays empty instead of holding an empty
            // text.
            if (!rows[r].first.empty()) table->set_cell_text(r, 0, rows[r].first);
            if (two_columns) table->set_cell_text(r, 1, rows[r].second);
        }
        // The count takes in rows whose blank key was skipped above, even at the very end.
        table->view.used_rows = rows.size();
    }
    // Types the formula into D1 and runs every background step it started.
    void commit(const std::string& formula) {
        // Row 0, column 3 is D1. The block spreads right and down from there, clear of the columns
        // A and B that the formulas read.
        enter_cell_text(*table, 0, 3, formula);
        // A step may queue more work, so the queue is moved out before it is run: the loop over it
        // is not disturbed by additions, and the outer loop goes on until nothing new appears.
        // Each work item runs first, then the step it returns, if there is one, is applied to the
        // table.
        while (!host->queue.empty()) {
            auto work = std::move(host->queue);
            host->queue.clear();
            for (auto& w : work) {
                SheetHost::UiStep step = w();
                if (step) step(*table);
            }
        }
    }
};

void BM_SortFormula(benchmark::State& state) {
    const uint64_t n = row_count();
    // Static, so the sheet is filled once, before the timed loop, and kept if the function is
    // called again. From the second iteration on, the formula is typed into a D1 that already
    // holds it.
    static Sheet sheet(mixed_rows(n), true);
    const std::string formula = "=SORT(A1:B" + std::to_string(n) + ")";
    for (auto _ : state) sheet.commit(formula);
    // The library multiplies the value by the iterations, divides by the time and then inverts,
    // which leaves nanoseconds per row. With 1,000,000 rows and 0.5 s an iteration: 0.001 / 0.5 =
    // 0.002, inverted 500 ns.
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// The commit above taken back: one undo of the =SORT step, which removes
// the whole block. The commit itself is outside the timed part.
void BM_UndoSortFormula(benchmark::State& state) {
    const uint64_t n = row_count();
    static Sheet sheet(mixed_rows(n), true);
    const std::string formula = "=SORT(A1:B" + std::to_string(n) + ")";
    for (auto _ : state) {
        state.PauseTiming();
        sheet.commit(formula);
        state.ResumeTiming();
        sheet.table->undo();
        // The same drain as in commit, here inside the timed part, so that work the undo puts in
        // the background counts towards it.
        while (!sheet.host->queue.empty()) {
            auto work = std::move(sheet.host->queue);
            sheet.host->queue.clear();
            for (auto& w : work) {
                SheetHost::UiStep step = w();
                if (step) step(*sheet.table);
            }
        }
    }
    // Looked at once, after the last undo: an anchor left over means that the block was not
    // removed.
    if (sheet.table->spill.spill_anchors->size() != 0) state.SkipWithError("the block is still there");
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_StdStableSort(benchmark::State& state) {
    const uint64_t n = row_count();
    const auto rows = mixed_rows(n);
    for (auto _ : state) {
        // Each iteration sorts a fresh copy, as the second would otherwise find its input sorted.
        // The copying is part of the figure.
        auto copy = rows;
        // Keys are compared as plain text, with no reading of numbers, so 10 comes before 9. Rows
        // with equal keys keep their order.
        std::stable_sort(copy.begin(), copy.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_UniqueFormula(benchmark::State& state) {
    const uint64_t n = row_count();
    // Only column A is filled, since the formula reads nothing else.
    static Sheet sheet(mixed_rows(n), false);
    const std::string formula = "=UNIQUE(A1:A" + std::to_string(n) + ")";
    for (auto _ : state) sheet.commit(formula);
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_StdUnorderedSetInsert(benchmark::State& state) {
    const uint64_t n = row_count();
    const auto rows = mixed_rows(n);
    for (auto _ : state) {
        // The set starts empty and without a reserve in each iteration, so its growth and
        // rehashing are timed too.
        std::unordered_set<std::string> seen;
        for (const auto& row : rows) seen.insert(row.first);
        benchmark::DoNotOptimize(seen.size());
    }
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_SampleNormalFormula(benchmark::State& state) {
    const uint64_t n = row_count();
    // The formula reads no cells, so the sheet has no rows; n goes into the formula as its third
    // argument.
    static Sheet sheet({}, false);
    const std::string formula = "=SAMPLE.NORMAL(0,1," + std::to_string(n) + ",seed=7)";
    for (auto _ : state) sheet.commit(formula);
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_StdNormalDistribution(benchmark::State& state) {
    const uint64_t n = row_count();
    for (auto _ : state) {
        // Generator and distribution are made anew, so every iteration draws the same numbers. The
        // reserve keeps regrowth of the vector out of the loop.
        std::mt19937_64 gen(7);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::vector<double> out;
        out.reserve(n);
        for (uint64_t i = 0; i < n; ++i) out.push_back(normal(gen));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// A fixed count of three keeps the library from calling the functions repeatedly to find one,
// which would be slow at a million rows.
BENCHMARK(BM_SortFormula)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UndoSortFormula)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UniqueFormula)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdUnorderedSetInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SampleNormalFormula)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdNormalDistribution)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace datatable
