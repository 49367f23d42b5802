// Recalculation throughput: a million independent formula cells on one
// thread and on the whole pool, a long dependency chain, and Data View
// aggregates against DuckDB's own statement over the same table.
//
// VX_BENCH_DV_ROWS sets the Data View's row count (default 10,000,000).
#include "datatable/dataset/dv_aggregate.h"
#include "datatable/recalc/recalc.h"
#include "formula-vm/compiler.h"
#include "formula-vm/vm.h"

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace datatable {
namespace {

// It is also the row count of the snapshot and the items counted per iteration, so a change here
// carries through to the reported rates.
constexpr uint32_t kCells = 1'000'000;
constexpr uint32_t kChain = 100'000;

// Columns A and B hold numbers in rows 1..1M; C{r} = A{r}*2+B{r}, one level.
const Snapshot& independent_cells() {
    // The static is filled on the first call and then shared by the level and the whole-run
    // benchmarks. It stays valid until the process ends, and its building falls outside their
    // timed loops as long as they fetch it before the loop.
    static const Snapshot snapshot = [] {
        auto texts = std::make_shared<CellTextMap>();
        auto programs = std::make_shared<ProgramMap>();
        auto values = std::make_shared<CellValueMap>();
        texts->reserve(kCells);
        programs->reserve(kCells);
        // Two inputs per row, A and B. The C cells get a program and a text but no value here, as
        // their values are what a run produces.
        values->reserve(2 * kCells);
        Snapshot s;
        s.levels.emplace_back();
        s.levels[0].reserve(kCells);
        // Traced for r = 4: A5 = 4, B5 = 2.0, and C5 holds =A5*2+B5, which gives 10.
        for (uint32_t r = 0; r < kCells; ++r) {
            (*values)[Cell{r, 0}] = Value::number(r);
            (*values)[Cell{r, 1}] = Value::number(0.5 * r);
            // Cell rows count from 0 and formula text counts from 1, hence r + 1. The compiler
            // gets the text without the equals sign, which only the stored cell text carries.
            const std::string formula = "A" + std::to_string(r + 1) + "*2+B" + std::to_string(r + 1);
            (*texts)[Cell{r, 2}] = "=" + formula;
            (*programs)[Cell{r, 2}] = formula::compile(formula).value();
            // No formula reads another formula's cell, so all of them fit in one level and can be
            // evaluated in any order.
            s.levels[0].push_back(Cell{r, 2});
        }
        s.texts = texts;
        s.programs = programs;
        s.values = values;
        s.strings = std::make_shared<StringTable>();
        s.row_count = kCells;
        return s;
    }();
    return snapshot;
}

// The batch result map as the run seeds it for the snapshot above.
const ValueMap& seeded_results() {
    static const ValueMap results = [] {
        ValueMap m;
        m.reserve(2 * kCells);
        for (const auto& [cell, v] : *independent_cells().values) {
            // Only A and B are in the snapshot's values, so the map starts with the two million
            // inputs and no entry for column C, matching the reserve above.
            m.set(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col), v);
        }
        return m;
    }();
    return results;
}

int threads_of(const benchmark::State& state) {
    // An argument of 0 selects TBB's default concurrency, and any other number is taken as the
    // thread count itself.
    return state.range(0) == 0 ? tbb::info::default_concurrency() : static_cast<int>(state.range(0));
}

// The level alone: 1M cells in chunks of 128 on an arena of n threads.
void BM_IndependentLevel(benchmark::State& state) {
    const Snapshot& s = independent_cells();
    // Both fixtures are fetched before the loop, because the first call builds a million cells and
    // would otherwise land in the first iteration.
    const ValueMap& results = seeded_results();
    const StringTable strings;
    tbb::task_arena arena(threads_of(state));
    for (auto _ : state) {
        std::vector<recalc::CellValue> out;
        // Parallel work started inside execute() stays in this arena, which is what holds it to n
        // threads. A call outside it would use the default pool whatever the argument says.
        arena.execute([&] { out = recalc::evaluate_chunks(s.levels[0], s, results, &strings); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["threads"] = threads_of(state);
    // One iteration evaluates every formula cell once, so items per second reads as formula cells
    // per second: a pass of 50 ms reports 20 million.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCells);
}
// Wall-clock time is needed because the work is spread over pool threads, whose CPU time the main
// thread's clock does not see.
BENCHMARK(BM_IndependentLevel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run: seeding the working values, the level, and the result map.
void BM_IndependentRun(benchmark::State& state) {
    const Snapshot& s = independent_cells();
    tbb::task_arena arena(threads_of(state));
    for (auto _ : state) {
        // The result is declared inside the loop, so releasing its map is part of every measured
        // run.
        recalc::RecalcResult r;
        arena.execute([&] { r = recalc::run(s); });
        benchmark::DoNotOptimize(r.values.get());
    }
    state.counters["threads"] = threads_of(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCells);
}
BENCHMARK(BM_IndependentRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// C1 = A1+1, C{r} = C{r-1}+1: 100k levels of one cell.
void BM_DependencyChain(benchmark::State& state) {
    // The library may call this function several times while it looks for a suitable iteration
    // count. The static keeps the 100,000 formulas from being compiled again each time.
    static const Snapshot snapshot = [] {
        auto texts = std::make_shared<CellTextMap>();
        auto programs = std::make_shared<ProgramMap>();
        auto values = std::make_shared<CellValueMap>();
        Snapshot s;
        (*values)[Cell{0, 0}] = Value::number(1);
        for (uint32_t r = 0; r < kChain; ++r) {
            // Here r without + 1 is right: it is the 1-based number of the row above. Row 0 gives
            // A1+1 = 2, row 1 gives C1+1 = 3, and the last cell, C100000, comes to 100001.
            const std::string formula = r == 0 ? "A1+1" : "C" + std::to_string(r) + "+1";
            (*texts)[Cell{r, 2}] = "=" + formula;
            (*programs)[Cell{r, 2}] = formula::compile(formula).value();
            // Each cell needs the one before it, so every level holds a single cell and the levels
            // must stay in row order. Nothing can run in parallel, which leaves the cost per level
            // as the main thing measured.
            s.levels.push_back({Cell{r, 2}});
        }
        s.texts = texts;
        s.programs = programs;
        s.values = values;
        s.strings = std::make_shared<StringTable>();
        return s;
    }();
    for (auto _ : state) {
        recalc::RecalcResult r = recalc::run(snapshot);
        benchmark::DoNotOptimize(r.values.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChain);
}
BENCHMARK(BM_DependencyChain)->Unit(benchmark::kMillisecond);

uint64_t dataview_rows() {
    const char* env = std::getenv("VX_BENCH_DV_ROWS");
    // An unset variable gives ten million. Text that does not begin with a number parses as 0 and
    // would make an empty table.
    return env ? std::strtoull(env, nullptr, 10) : 10'000'000ull;
}

// A materialised Data View: data_rw(a DOUBLE, b BIGINT) and the loader's
// base query of text casts.
std::shared_ptr<LazySource> dataview() {
    // The first benchmark to ask creates the table, and the other Data View and DuckDB benchmarks
    // reuse it, so both sides read the same rows.
    static std::shared_ptr<LazySource> source = [] {
        auto session = duck_exec::Session::open_in_memory();
        // There is no benchmark state at hand to report an error to, so a failed setup ends the
        // process.
        if (!session) std::abort();
        const uint64_t rows = dataview_rows();
        // Column a cycles through 0.0 to 99.9 every 1,000 rows (i = 57 and i = 1057 both give
        // 5.7), while b is unique. Each full cycle of a sums to 49,950, so ten million rows sum to
        // 499,500,000.
        const std::string ddl = "CREATE TABLE data_rw AS SELECT (i % 1000) / 10.0 AS a, i AS b FROM range(" +
                                std::to_string(rows) + ") t(i); CREATE VIEW data AS SELECT * FROM data_rw;";
        if (!duck_exec::run_batch(session->connection(), ddl)) std::abort();
        // The session moves into the source, so from here on the database is reached through the
        // source, as the DuckDB benchmarks do with with_connection().
        return std::make_shared<LazySource>(
            "SELECT CAST(\"a\" AS VARCHAR) AS \"a\", CAST(\"b\" AS VARCHAR) AS \"b\" FROM data",
            std::vector<std::string>{"a", "b"}, std::move(*session), rows, true);
    }();
    return source;
}

void BM_DataViewSum(benchmark::State& state) {
    auto source = dataview();
    // The aggregator is built once before the loop, so its construction is not timed and each
    // iteration asks the same object again.
    const DataViewAggregator agg(source);
    for (auto _ : state) benchmark::DoNotOptimize(agg.aggregate("SUM", 0, 0, kSpanToEnd));
    state.counters["rows"] = static_cast<double>(dataview_rows());
}
BENCHMARK(BM_DataViewSum)->Unit(benchmark::kMillisecond);

void BM_DuckDBSum(benchmark::State& state) {
    auto source = dataview();
    for (auto _ : state) {
        // The peer sums the DOUBLE column of data_rw directly and casts only the final sum to
        // text. It does not go through the base query, which casts every value.
        benchmark::DoNotOptimize(source->with_connection(
            [](duckdb_connection con) { return duck_exec::query_text_rows(con, "SELECT CAST(SUM(a) AS VARCHAR) FROM data_rw"); }));
    }
    state.counters["rows"] = static_cast<double>(dataview_rows());
}
BENCHMARK(BM_DuckDBSum)->Unit(benchmark::kMillisecond);

void BM_DataViewCountIf(benchmark::State& state) {
    auto source = dataview();
    const DataViewCriteriaAggregator agg(source);
    // The bound is strict, so 5.0 itself does not count: 949 of every 1,000 rows match, or
    // 9,490,000 of ten million. The DuckDB peer's WHERE clause must keep the same bound for the
    // two times to be comparable.
    const std::vector<DataViewCriterion> criteria = {{0, ">5"}};
    for (auto _ : state) benchmark::DoNotOptimize(agg.aggregate_if("COUNTIF", 0, 0, kSpanToEnd, criteria));
    state.counters["rows"] = static_cast<double>(dataview_rows());
}
BENCHMARK(BM_DataViewCountIf)->Unit(benchmark::kMillisecond);

void BM_DuckDBCountIf(benchmark::State& state) {
    auto source = dataview();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source->with_connection([](duckdb_connection con) {
            return duck_exec::query_text_rows(con, "SELECT CAST(COUNT(*) AS VARCHAR) FROM data_rw WHERE a > 5");
        }));
    }
    state.counters["rows"] = static_cast<double>(dataview_rows());
}
BENCHMARK(BM_DuckDBCountIf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace datatable
