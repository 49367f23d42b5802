// BM_StatusBarSummary: frames of the main window at 1280 × 800 whose active
// sheet has a 1,000 × 1,000 selection of numbers (the scan's cap), so that
// the footer shows "Sum … · Avg … · Count 1,000,000". Uncached frames move
// the selection between two rectangles of a million cells each, so every
// frame sums again; cached frames draw the same selection again; edited
// frames follow one cell of the selection written. Both in ms
// against the 16.7 ms budget; the footer's summary of a moved selection
// alone (its cells classified while it was elsewhere), and the first
// summary of a footer's cache (every cell classified afresh); the format bar's
// consensus of the selection without its cache; the whole scan and
// its ratio to DuckDB's SELECT
// SUM(v), AVG(v), COUNT(*) over the same million values, timed in the same
// run. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <duckdb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/dataset/dv_aggregate.h"
#include "platform/duckdb/duck.h"
#include "bench/app/offscreen_window.h"
#include "bench/support/sheet_bench.h"
#include "src/core/actions.h"
#include "src/app/app_windows.h"
#include "src/bars/selection_summary.h"
#include "ui-components/format_bar/consensus.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;
constexpr uint64_t kSide = 1000;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_StatusBarSummary(benchmark::State& state) {
    bench_window::OffscreenWindow w("status-bar");
    ui::App& app = w.app;
    const std::shared_ptr<AppWindow>& main = w.main;
    const std::shared_ptr<ui::TestDispatcher>& dispatcher = w.dispatcher;
    auto& win = static_cast<ui::TestWindow&>(*main->window);
    const SheetHandle sheet = *main->state.read().workspace.active_tab()->sheet();
    // The values 0 .. 999,999 in row order, one row further for the second
    // rectangle; stored as typed texts (the commit path's parsing and
    // recalculation would only slow the set-up down).
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 0; r <= kSide; ++r)
            for (uint64_t col = 0; col < kSide; ++col) t.set_cell_text(r, col, std::to_string(r * kSide + col));
        t.view.selection_anchor = datatable::Cell{0, 0};
        t.view.cursor = datatable::Cell{kSide - 1, kSide - 1};
    });
    dispatcher->run_until_parked();
    win.draw();
    if (win.text("footer-selection-summary").value_or("").find("Count 1,000,000") == std::string::npos) {
        state.SkipWithError("the footer shows no summary of a million cells");
        return;
    }

    duckdb_database db = nullptr;
    duckdb_connection con = nullptr;
    if (duckdb_open(nullptr, &db) != DuckDBSuccess || duckdb_connect(db, &con) != DuckDBSuccess) {
        state.SkipWithError("duckdb_open failed");
        return;
    }
    duckdb_result setup;
    duckdb_query(con, "CREATE TABLE t AS SELECT i::DOUBLE AS v FROM range(1000000) r(i)", &setup);
    duckdb_destroy_result(&setup);

    // A footer's cache of its own, timed alone on the same moves; its first
    // answer classifies the whole selection afresh.
    SummaryCache summary_cache;
    const auto first0 = Clock::now();
    benchmark::DoNotOptimize(summary_cache.get(sheet.id(), sheet.read()));
    const double first_ms = ms_since(first0);
    double uncached_ms = 0, cached_ms = 0, duck_ms = 0, scan_ms = 0, moved_ms = 0, edited_ms = 0, consensus_ms = 0;
    long rounds = 0;
    uint64_t shift = 0;
    for (auto _ : state) {
        // An uncached frame: the selection moved, so the footer scans.
        shift ^= 1;
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            t.view.selection_anchor = datatable::Cell{shift, 0};
            t.view.cursor = datatable::Cell{shift + kSide - 1, kSide - 1};
            cx.notify();
        });
        auto t0 = Clock::now();
        win.refresh();
        benchmark::DoNotOptimize(win.draw());
        uncached_ms += ms_since(t0);
        // A cached frame: nothing the summary reads has changed.
        t0 = Clock::now();
        win.refresh();
        benchmark::DoNotOptimize(win.draw());
        cached_ms += ms_since(t0);
        // A frame after one cell of the selection was written.
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            t.set_cell_text(500, 500, std::to_string(500 * kSide + 500 + rounds % 2));
            cx.notify();
        });
        t0 = Clock::now();
        win.refresh();
        benchmark::DoNotOptimize(win.draw());
        edited_ms += ms_since(t0);
        // The summary of the moved selection over the cells classified
        // before it moved, alone.
        t0 = Clock::now();
        benchmark::DoNotOptimize(summary_cache.get(sheet.id(), sheet.read()));
        moved_ms += ms_since(t0);
        // The format bar's consensus of the same selection, uncached.
        t0 = Clock::now();
        benchmark::DoNotOptimize(ui_components::compute_format_consensus(sheet.read()));
        consensus_ms += ms_since(t0);
        // The scan alone, and its peer in DuckDB.
        t0 = Clock::now();
        benchmark::DoNotOptimize(compute_selection_summary(sheet.read()));
        scan_ms += ms_since(t0);
        t0 = Clock::now();
        duckdb_result r;
        duckdb_query(con, "SELECT SUM(v), AVG(v), COUNT(*) FROM t", &r);
        benchmark::DoNotOptimize(duckdb_value_double(&r, 0, 0));
        duckdb_destroy_result(&r);
        duck_ms += ms_since(t0);
        ++rounds;
    }
    const double n = static_cast<double>(rounds);
    state.counters["uncached_frame_ms"] = uncached_ms / n;
    state.counters["cached_frame_ms"] = cached_ms / n;
    state.counters["edited_frame_ms"] = edited_ms / n;
    state.counters["uncached_budget_share"] = uncached_ms / n / kFrameBudgetMs;
    state.counters["cached_budget_share"] = cached_ms / n / kFrameBudgetMs;
    state.counters["scan_ms"] = scan_ms / n;
    state.counters["first_summary_ms"] = first_ms;
    state.counters["moved_summary_ms"] = moved_ms / n;
    state.counters["consensus_ms"] = consensus_ms / n;
    state.counters["duckdb_ms"] = duck_ms / n;
    state.counters["scan_over_duckdb"] = scan_ms / duck_ms;
    duckdb_disconnect(&con);
    duckdb_close(&db);
    AppWindows::of(app).clear();
}
BENCHMARK(BM_StatusBarSummary)->Unit(benchmark::kMillisecond)->Iterations(10);

// A Data View over a 1,000,000-row Parquet file made with DuckDB in a
// scratch folder, one column selected from its first to its last data row:
// the footer's summary (one aggregate statement over the column), the same
// three aggregates asked one by one as the footer asked them before, and
// DuckDB's own SELECT SUM, AVG, COUNT on the sheet's connection.
struct DataViewSheet {
    bench_support::ScratchDir dir{"bench-footer"};
    std::shared_ptr<const datatable::Dataset> dataset;
    DataViewSheet() {
        const std::filesystem::path file = dir / "t.parquet";
        bench_support::copy_to_file("SELECT i * 0.5 AS v, i % 7 AS k FROM range(1000000) t(i)", file);
        auto loaded = datatable::load_file(file, 0);
        if (!loaded || !loaded->lazy_source) std::abort();
        dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    }
};
void BM_DataViewSelectionSummary(benchmark::State& state) {
    DataViewSheet dv;
    DataTable t(std::make_unique<bench_support::InlineHost>());
    static_cast<bench_support::InlineHost&>(t.host()).sheet = &t;
    t.load_dataset(dv.dataset);
    t.view.selection_anchor = datatable::Cell{1, 0};
    t.view.cursor = datatable::Cell{1'000'000, 0};
    datatable::LazySource& source = *dv.dataset->lazy_source;
    const std::string want = "Sum 249,999,750,000 \u00b7 Avg 249,999.75 \u00b7 Count 1,000,000";
    double footer_ms = 0, one_by_one_ms = 0, duck_ms = 0;
    long rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::optional<SelectionSummary> s = compute_selection_summary(t);
        footer_ms += ms_since(t0);
        if (!s || selection_summary_text(*s) != want) {
            state.SkipWithError(("the footer shows " + (s ? selection_summary_text(*s) : std::string("nothing"))).c_str());
            return;
        }
        t0 = Clock::now();
        using datatable::ColumnAggregate;
        for (ColumnAggregate a : {ColumnAggregate::Sum, ColumnAggregate::CountA, ColumnAggregate::Avg})
            benchmark::DoNotOptimize(datatable::aggregate_column(source, a, 0, 0, 999'999));
        one_by_one_ms += ms_since(t0);
        t0 = Clock::now();
        auto rows = source.with_connection([](duckdb_connection con) {
            return datatable::duck_exec::query_text_rows(
                con, "SELECT CAST(SUM(v) AS VARCHAR), CAST(AVG(v) AS VARCHAR), CAST(COUNT(*) AS VARCHAR) FROM data");
        });
        benchmark::DoNotOptimize(rows);
        duck_ms += ms_since(t0);
        ++rounds;
    }
    const double n = static_cast<double>(rounds);
    state.counters["footer_ms"] = footer_ms / n;
    state.counters["three_statements_ms"] = one_by_one_ms / n;
    state.counters["duckdb_ms"] = duck_ms / n;
    state.counters["footer_over_duckdb"] = footer_ms / duck_ms;
    state.counters["three_statements_over_duckdb"] = one_by_one_ms / duck_ms;
}
BENCHMARK(BM_DataViewSelectionSummary)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
