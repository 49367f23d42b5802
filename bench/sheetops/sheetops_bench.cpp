// Whole-sheet operations on large sheets. Sorting a 100,000-row plain sheet
// whose column B holds 100,000 formulas (=A<r>*2): the whole operation (the
// UI thread's time), against std::stable_sort of the same parsed keys; the
// full refresh it ends with, against recalc::run of the same job alone.
// Row filters over 1,000,000 records: the worker pool against the in-place
// test. The first window of a 10,000,000-row Data View after a filter is
// set (the recount and the fetch), against DuckDB's own SELECT ... WHERE
// ... LIMIT 10000 on the same connection.
#include "datatable/data_table.h"
#include "datatable/history/sort.h"
#include "datatable/model/autofilter.h"
#include "datatable/recalc/recalc_tasks.h"
#include "datatable/tests/queue_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <map>
#include <set>
#include <string>

namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::testing::HostQueue;
using datatable::testing::QueueHost;

constexpr uint64_t kRows = 100'000;

struct SortFixture {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};
    std::vector<std::string> keys;

    SortFixture() {
        std::mt19937 rng(52);
        for (uint64_t r = 0; r < kRows; ++r) {
            keys.push_back(std::to_string(rng() % 1'000'000) + "." + std::to_string(rng() % 100));
            sheet.set_cell_text(r, 0, keys.back());
            sheet.set_cell_text(r, 1, "=A" + std::to_string(r + 1) + "*2");
        }
        sheet.refresh_formula_cache();
        settle();
    }
    void settle() { datatable::testing::drain(*queue, sheet); }
};

SortFixture& sort_fixture() {
    static SortFixture f;
    return f;
}

// The peer: the keys parsed once, then a stable sort of row numbers by them.
void BM_StableSortOfParsedKeys(benchmark::State& state) {
    SortFixture& f = sort_fixture();
    std::vector<double> parsed;
    for (const auto& k : f.keys) parsed.push_back(*datatable::parse_number_text(k));
    bool ascending = true;
    for (auto _ : state) {
        std::vector<uint32_t> order(parsed.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return ascending ? parsed[a] < parsed[b] : parsed[b] < parsed[a];
        });
        benchmark::DoNotOptimize(order.data());
        ascending = !ascending;
    }
}

// The sort's own order: keys read from the texts, then the stable sort.
void BM_SortKeysAndOrder(benchmark::State& state) {
    SortFixture& f = sort_fixture();
    bool ascending = true;
    for (auto _ : state) {
        std::vector<datatable::RowSortKey> keys;
        keys.reserve(f.keys.size());
        for (const auto& k : f.keys) keys.push_back(datatable::sort_key_of(k, false));
        auto order = datatable::sorted_rows(keys, ascending, false);
        benchmark::DoNotOptimize(order.data());
        ascending = !ascending;
    }
}

// The whole sort on the UI thread: keys, permutation, every map moved, the
// full refresh of 100,000 formulas and the undo step.
void BM_SortPlainSheetWithFormulas(benchmark::State& state) {
    SortFixture& f = sort_fixture();
    bool ascending = false;
    for (auto _ : state) {
        f.sheet.sort_by_column(0, ascending);
        ascending = !ascending;
        state.PauseTiming();
        f.sheet.history.undo_stack.clear();
        f.settle();
        state.ResumeTiming();
    }
}

// The full refresh alone (after the sort's moves).
void BM_RefreshFormulaCache(benchmark::State& state) {
    SortFixture& f = sort_fixture();
    for (auto _ : state) f.sheet.refresh_formula_cache();
}

// The peer of the refresh: recalc::run of the same job, built beforehand.
void BM_RecalcRunOfTheSameJob(benchmark::State& state) {
    SortFixture& f = sort_fixture();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& [cell, refs] : f.sheet.graph.precedents) f.sheet.recalc.pending_recalc.insert(cell);
        datatable::Snapshot job = f.sheet.recalculate_all();
        f.sheet.recalc.pending_recalc.clear();
        state.ResumeTiming();
        auto outcome = datatable::recalc::run(job);
        benchmark::DoNotOptimize(outcome.values);
        state.PauseTiming();
        job = datatable::Snapshot{};
        state.ResumeTiming();
    }
}

// --- row filters ------------------------------------------------------------------

constexpr uint64_t kFilterRows = 1'000'000;

DataTable& filter_sheet() {
    static std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    static DataTable sheet = [] {
        DataTable t{std::make_unique<QueueHost>(queue)};
        std::vector<datatable::TextRow> rows;
        rows.reserve(kFilterRows);
        for (uint64_t i = 0; i < kFilterRows; ++i) rows.push_back({std::to_string(i), "tag" + std::to_string(i % 7)});
        t.load_dataset(std::make_shared<const datatable::Dataset>(
            datatable::Dataset::from_rows("filter", {"n", "tag"}, std::move(rows))));
        auto columns = std::make_shared<std::map<uint64_t, datatable::ColumnFilter>>();
        (*columns)[1].chosen = std::set<std::string>{"tag3"};
        t.filter.header_row = 0;
        t.filter.columns = std::move(columns);
        return t;
    }();
    return sheet;
}

void BM_FilterRows(benchmark::State& state) {
    DataTable& t = filter_sheet();
    const bool parallel = state.range(0) != 0;
    datatable::RowFilter f{t.text_reader(), {{1, {"tag3"}}}, 0, std::nullopt};
    std::vector<uint64_t> all(kFilterRows + 1);
    std::iota(all.begin(), all.end(), 0);
    for (auto _ : state) {
        auto kept = datatable::filter_rows(f, all, parallel);
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetLabel(parallel ? "worker pool" : "in place");
}

void BM_RebuildVisibleRows(benchmark::State& state) {
    DataTable& t = filter_sheet();
    for (auto _ : state) t.rebuild_visible_rows();
    state.counters["visible"] = static_cast<double>(t.view.visible_rows.size());
}

// --- a filtered Data View -----------------------------------------------------------

constexpr uint64_t kViewRows = 10'000'000;

struct ViewFixture {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};

    ViewFixture() {
        auto session = datatable::duck_exec::Session::open_in_memory();
        (void)datatable::duck_exec::run_batch(
            session->connection(),
            "CREATE TABLE data_rw AS SELECT CAST(i AS VARCHAR) AS n, CAST(i % 7 AS VARCHAR) AS tag FROM range(" +
                std::to_string(kViewRows) + ") t(i); CREATE VIEW data AS SELECT * FROM data_rw;");
        auto d = std::make_shared<datatable::Dataset>();
        d->name = "view";
        d->column_names = {"n", "tag"};
        d->column_widths = {80.0f, 80.0f};
        d->column_types = {"VARCHAR", "VARCHAR"};
        d->total_rows = kViewRows + 1;
        d->data_view = true;
        d->lazy_source = std::make_shared<datatable::LazySource>(
            "SELECT \"n\", \"tag\" FROM data", std::vector<std::string>{"n", "tag"}, std::move(*session), kViewRows,
            true);
        sheet.load_dataset(d);
        datatable::testing::drain(*queue, sheet);
        sheet.filter.header_row = 0;
    }
};

ViewFixture& view_fixture() {
    static ViewFixture f;
    return f;
}

void BM_FilteredDataViewFirstWindow(benchmark::State& state) {
    ViewFixture& f = view_fixture();
    bool extra = false;
    for (auto _ : state) {
        // Two sets passing the same rows, so every round sets a new filter.
        auto columns = std::make_shared<std::map<uint64_t, datatable::ColumnFilter>>();
        (*columns)[1].chosen = extra ? std::set<std::string>{"3", "none"} : std::set<std::string>{"3"};
        extra = !extra;
        f.sheet.filter.columns = std::move(columns);
        (void)f.sheet.apply_data_view_filters();
        datatable::testing::drain(*f.queue, f.sheet);
        benchmark::DoNotOptimize(f.sheet.data.dataset->rows.size());
    }
    state.counters["rows"] = static_cast<double>(f.sheet.data.dataset->rows.size());
}

void BM_DuckDbWhereLimit(benchmark::State& state) {
    ViewFixture& f = view_fixture();
    auto& source = *f.sheet.data.dataset->lazy_source;
    size_t rows = 0;
    for (auto _ : state) {
        auto got = source.with_connection([](duckdb_connection con) {
            return datatable::duck_exec::query_text_rows(
                con, "SELECT \"n\", \"tag\" FROM data_rw WHERE COALESCE(CAST(\"tag\" AS VARCHAR), '') IN ('3') LIMIT 10000");
        });
        rows = got ? got->size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK(BM_FilteredDataViewFirstWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuckDbWhereLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfParsedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortKeysAndOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortPlainSheetWithFormulas)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_RefreshFormulaCache)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_RecalcRunOfTheSameJob)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FilterRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildVisibleRows)->Unit(benchmark::kMillisecond);
