// A derived column on a Data View, measured where the user meets it: the
// formula =A1*2+LEN(B1) typed right of a 10,000,000-row Parquet file
// (VANTORIX_BENCH_ROWS sets fewer), then the window at row 5,000,000
// fetched with the column's values, unsorted and sorted by a third column.
// The peer is DuckDB's own statement for the same rows on the same
// connection: the columns as texts and the expression, with the same ORDER
// BY, LIMIT 10000 OFFSET at that row. A window without the derived column
// is measured too. Also =SUM(A:A) and =COUNTIF(A:A,">5") typed into the
// sheet until the value shows, against DuckDB's own statements.
#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "platform/duckdb/duck.h"

#include "bench/support/sheet_bench.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace datatable;
using bench_support::bench_rows;
using bench_support::InlineHost;

uint64_t middle_row() { return bench_rows() / 2; }

struct File {
    bench_support::ScratchDir dir{"bench-derived"};
    std::filesystem::path parquet = dir / "table.parquet";
    File() {
        bench_support::copy_to_file(
            fmt::format("SELECT i AS n, 'label_' || ((i * 31) % 50000) AS label, (i * 7919) % 1000003 AS k "
                        "FROM range({}) t(i)",
                        bench_rows()),
            parquet);
    }
};

File& file() {
    static File f;
    return f;
}

struct Sheet {
    DataTable sheet{std::make_unique<InlineHost>()};
    std::shared_ptr<const Dataset> dataset;

    explicit Sheet(bool sorted, bool derived) {
        static_cast<InlineHost&>(sheet.host()).sheet = &sheet;
        auto loaded = load_file(file().parquet, 0);
        if (!loaded || !loaded->lazy_source) std::abort();
        dataset = std::make_shared<const Dataset>(std::move(loaded).value());
        sheet.load_dataset(dataset);
        if (sorted) {
            dataset->lazy_source->set_sort(SortSpec{"k", true});
            sheet.restart_window();
        }
        if (derived) {
            (void)enter_cell_text(sheet, 1, 3, "=A1*2+LEN(B1)");
            if (!sheet.data.derived_columns->count(3)) std::abort();
        }
    }
};

void window_with_derived(benchmark::State& state, bool sorted, bool derived) {
    Sheet s(sorted, derived);
    for (auto _ : state) {
        state.PauseTiming();
        s.sheet.restart_window();  // back to the first window
        state.ResumeTiming();
        s.sheet.ensure_rows_loaded(middle_row());
        benchmark::DoNotOptimize(s.sheet.data.dataset->rows.size());
    }
    if (derived) {
        const auto& texts = s.sheet.data.derived_columns->at(3).texts;
        state.counters["derived_rows"] = static_cast<double>(texts.size());
    }
    state.counters["window_first_row"] = static_cast<double>(s.sheet.data.dataset->first_window_row);
}

// DuckDB's own statement for the same window on the sheet's connection.
void duckdb_peer(benchmark::State& state, bool sorted) {
    Sheet s(false, false);
    const uint64_t start = std::min(bench_rows() - 10'000, middle_row() - 5'000);
    const std::string sql = fmt::format(
        "SELECT CAST(n AS VARCHAR), CAST(label AS VARCHAR), CAST(k AS VARCHAR), "
        "CAST(((n * 2) + length(label)) AS VARCHAR) FROM data{} LIMIT 10000 OFFSET {}",
        sorted ? " ORDER BY k ASC" : "", start - 1);
    for (auto _ : state) {
        auto rows = s.dataset->lazy_source->with_connection(
            [&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
        if (!rows) {
            state.SkipWithError(rows.message().c_str());
            return;
        }
        benchmark::DoNotOptimize(rows->size());
    }
}

// An aggregate typed into a data cell of the Data View until its value
// shows, against DuckDB's own statement over the relation. The value shown
// must be the one `expected` (DuckDB's own answer, as an integer text) gives.
void typed_aggregate(benchmark::State& state, const char* formula, const char* expected) {
    Sheet s(false, false);
    auto want = s.dataset->lazy_source->with_connection(
        [&](duckdb_connection con) { return duck_exec::query_text_rows(con, expected); });
    if (!want || want->empty() || want->front().empty()) {
        state.SkipWithError("the expected value could not be read");
        return;
    }
    const std::string wanted = want->front().front();
    bool flip = false;
    for (auto _ : state) {
        // A trailing space makes each commit a new text.
        (void)enter_cell_text(s.sheet, 1, 1, std::string(formula) + (flip ? " " : ""));
        flip = !flip;
        const std::string shown = s.sheet.stored_value_text(1, 1);
        if (shown != wanted) {
            state.SkipWithError(("unexpected value " + shown + ", expected " + wanted).c_str());
            return;
        }
    }
}

void duckdb_aggregate(benchmark::State& state, const char* sql) {
    Sheet s(false, false);
    for (auto _ : state) {
        auto rows = s.dataset->lazy_source->with_connection(
            [&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
        if (!rows) {
            state.SkipWithError(rows.message().c_str());
            return;
        }
        benchmark::DoNotOptimize(rows->size());
    }
}

constexpr const char* kSumSql = "SELECT CAST(sum(n) AS VARCHAR) FROM data";
constexpr const char* kCountifSql = "SELECT CAST(count(*) AS VARCHAR) FROM data WHERE n > 5";

void BM_TypedSum(benchmark::State& s) { typed_aggregate(s, "=SUM(A:A)", kSumSql); }
void BM_DuckDbSum(benchmark::State& s) { duckdb_aggregate(s, kSumSql); }
void BM_TypedCountif(benchmark::State& s) { typed_aggregate(s, "=COUNTIF(A:A,\">5\")", kCountifSql); }
void BM_DuckDbCountif(benchmark::State& s) { duckdb_aggregate(s, kCountifSql); }

void BM_DerivedWindow_Unsorted(benchmark::State& s) { window_with_derived(s, false, true); }
void BM_DerivedWindow_Sorted(benchmark::State& s) { window_with_derived(s, true, true); }
void BM_PlainWindow_Unsorted(benchmark::State& s) { window_with_derived(s, false, false); }
void BM_PlainWindow_Sorted(benchmark::State& s) { window_with_derived(s, true, false); }
void BM_DuckDbPeer_Unsorted(benchmark::State& s) { duckdb_peer(s, false); }
void BM_DuckDbPeer_Sorted(benchmark::State& s) { duckdb_peer(s, true); }

BENCHMARK(BM_DuckDbSum)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_TypedSum)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_DuckDbCountif)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_TypedCountif)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_DuckDbPeer_Unsorted)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_DerivedWindow_Unsorted)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_PlainWindow_Unsorted)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_DuckDbPeer_Sorted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DerivedWindow_Sorted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainWindow_Sorted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    file();  // generate before timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
