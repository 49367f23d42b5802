// BM_RefreshPivot: one pivot recomputed on the user's path
// (VantorApp::refresh_pivot: the source sheet read as texts, the rectangle
// cut, the numeric test, the engine's own database loaded and grouped, the
// result installed) over a 100,000-row sheet, with Region and Product down
// the rows, Year across and Sum and Count of Amount; against DuckDB's own
// GROUP BY GROUPING SETS over the same rows already held in a table, timed
// in the same run. Counters: milliseconds of each and their ratio, and the
// engine's share (pivot_compute alone on the cut rectangle). The refresh
// finds the sheet as the refresh before read it, as when a field moves;
// `edited_ms` is a cell of the source typed and everything the window does
// of it (the pivot's refresh, which reads the sheet again, included).
// BM_RefreshPivotDataView: the same pivot over the same rows opened from a
// Parquet file as a Data View, against the same grouping query run on the
// view's own relation, and against the view's rows copied out as text and
// grouped in the engine's own database (`copied_ms`, the refresh before it
// ran on the view's connection).
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/duckdb/duck.h"
#include "platform/ui/app.h"
#include "pivottable/pivot_engine.h"
#include "datatable/editing/commit.h"
#include "src/app/app_state.h"
#include "src/dialogs/pivot_tables.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kRows = 100'000;

std::vector<datatable::TextRow> source_rows() {
    std::vector<datatable::TextRow> rows;
    rows.reserve(kRows);
    for (uint64_t i = 0; i < kRows; ++i)
        rows.push_back({"Region " + std::to_string(i % 12), "Product " + std::to_string((i * 7) % 40),
                        std::to_string(2015 + i % 10), std::to_string((i * 37) % 1000) + "." + std::to_string(i % 10)});
    return rows;
}

void BM_RefreshPivot(benchmark::State& state) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    const std::vector<std::string> header = {"Region", "Product", "Year", "Amount"};
    const std::vector<datatable::TextRow> rows = source_rows();

    SheetHandle source = *window.read().active_sheet();
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    source.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
        t.load_dataset(std::make_shared<const datatable::Dataset>(datatable::Dataset::from_rows("Data", header, rows)));
    });
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        a.pivot_dialog.range_text = "Data!A1:D100001";
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    dispatcher->run_until_parked();
    SheetHandle target = *window.read().active_sheet();
    const std::string id = target.read().view.embedded_pivots.at(0).id;
    target.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
        datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region", "Product"};
        c.col_fields = {"Year"};
        c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum of Amount"},
                          {"Amount", datatable::PivotAggregation::Count, "Count of Amount"}};
        t.update_pivot(id, c);
    });

    // The peer: the same rows in a DuckDB table, grouped by the same sets.
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    (void)con->execute("CREATE TABLE src (Region VARCHAR, Product VARCHAR, Year VARCHAR, Amount VARCHAR)");
    duckdb_appender appender = nullptr;
    duckdb_appender_create(con->raw(), nullptr, "src", &appender);
    for (const auto& r : rows) {
        for (const std::string& c : r) duckdb_append_varchar_length(appender, c.data(), c.size());
        duckdb_appender_end_row(appender);
    }
    duckdb_appender_destroy(&appender);
    const std::string peer_sql =
        "SELECT Region, Product, Year, GROUPING(Region), GROUPING(Product), GROUPING(Year), "
        "SUM(TRY_CAST(Amount AS DOUBLE)), COUNT(Amount) FROM src GROUP BY GROUPING SETS "
        "((Region, Product, Year), (Year), (Region, Product), ()) ORDER BY Region, Product, Year";

    // The engine alone on the rectangle the refresh cuts, to show where the
    // time goes.
    const datatable::PivotConfig config =
        effective_pivot_config(target.read().view.embedded_pivots.at(0).config);
    const PivotInput input = cut_pivot_input(pivot_source_snapshot(source.read()), config);

    double ours = 0, peer = 0, engine = 0, edited = 0;
    size_t keys = 0;
    int typed = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(target, id, "Data", cx); });
        ours += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        source.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& cx) {
            (void)datatable::enter_cell_text(t, 2, 3, std::to_string(++typed));
            cx.notify();
        });
        dispatcher->run_until_parked();
        edited += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        auto r = con->query(peer_sql);
        benchmark::DoNotOptimize(r);
        peer += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        auto e = pivottable::pivot_compute(config, input.names, input.rows);
        benchmark::DoNotOptimize(e);
        engine += std::chrono::duration<double>(Clock::now() - t0).count();
        keys = target.read().view.embedded_pivots.at(0).state->row_keys.size();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(kRows);
    state.counters["row_keys"] = static_cast<double>(keys);
    state.counters["refresh_ms"] = ours * 1e3 / n;
    state.counters["duckdb_ms"] = peer * 1e3 / n;
    state.counters["engine_ms"] = engine * 1e3 / n;
    state.counters["edited_ms"] = edited * 1e3 / n;
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_RefreshPivot)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshPivotDataView(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vx-bench-pivot-" + std::to_string(::getpid()) + ".parquet");
    {
        auto db = platform::duck::Database::open();
        auto con = platform::duck::Connection::open(*db);
        (void)con->execute("COPY (SELECT 'Region ' || (i % 12) AS Region, 'Product ' || ((i * 7) % 40) AS Product, "
                           "CAST(2015 + i % 10 AS VARCHAR) AS Year, ((i * 37) % 1000) || '.' || (i % 10) AS Amount "
                           "FROM range(" + std::to_string(kRows) + ") t(i)) TO '" + file.string() + "' (FORMAT PARQUET)");
    }
    auto loaded = datatable::load_file(file, 0);
    if (!loaded) {
        state.SkipWithError(loaded.message().c_str());
        return;
    }
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    SheetHandle source = *window.read().active_sheet();
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    source.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) { t.load_dataset(dataset); });
    dispatcher->run_until_parked();
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        a.pivot_dialog.range_text = "Data!A1:D100001";
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    dispatcher->run_until_parked();
    SheetHandle target = *window.read().active_sheet();
    const std::string id = target.read().view.embedded_pivots.at(0).id;
    target.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
        datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region", "Product"};
        c.col_fields = {"Year"};
        c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum of Amount"},
                          {"Amount", datatable::PivotAggregation::Count, "Count of Amount"}};
        t.update_pivot(id, c);
    });
    const datatable::PivotConfig config = effective_pivot_config(target.read().view.embedded_pivots.at(0).config);
    const std::string peer_sql =
        "SELECT Region, Product, Year, GROUPING(Region), GROUPING(Product), GROUPING(Year), "
        "SUM(TRY_CAST(Amount AS DOUBLE)), COUNT(Amount) FROM (" + dataset->lazy_source->source_query() +
        ") v GROUP BY GROUPING SETS ((Region, Product, Year), (Year), (Region, Product), ()) "
        "ORDER BY Region, Product, Year";

    double ours = 0, peer = 0, copied = 0;
    size_t keys = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(target, id, "Data", cx); });
        ours += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        dataset->lazy_source->with_connection([&](duckdb_connection con) {
            duckdb_result r{};
            duckdb_query(con, peer_sql.c_str(), &r);
            duckdb_destroy_result(&r);
        });
        peer += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        const PivotInput input = cut_pivot_input(pivot_source_snapshot(source.read()), config);
        auto e = pivottable::pivot_compute(config, input.names, input.rows);
        benchmark::DoNotOptimize(e);
        copied += std::chrono::duration<double>(Clock::now() - t0).count();
        keys = target.read().view.embedded_pivots.at(0).state->row_keys.size();
    }
    dataset->lazy_source->wait_for_copy();
    std::filesystem::remove(file);
    const auto n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(kRows);
    state.counters["row_keys"] = static_cast<double>(keys);
    state.counters["refresh_ms"] = ours * 1e3 / n;
    state.counters["duckdb_ms"] = peer * 1e3 / n;
    state.counters["copied_ms"] = copied * 1e3 / n;
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_RefreshPivotDataView)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
