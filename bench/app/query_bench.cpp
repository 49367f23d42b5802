// BM_LocalQueryRoundTrip: the SQL bar's run of "SELECT 42" on the user's
// path (formatting, the sheet views, the DESCRIBE probe and the query, the
// "Temp n" result sheet with its tab) with 0 and 20 data-file sheets open
// (half CSV, half Parquet, as Data Views), against DuckDB's bare
// "SELECT 42" on the same connection in the same run. The run blocks the
// UI thread, so it is also given as a share of the 16.7 ms frame budget.
// A repeated query must create no view: the run fails if the registered
// views change after the first query.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "src/app/app_state.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kFrameBudgetMs = 16.7;

void BM_LocalQueryRoundTrip(benchmark::State& state) {
    const auto sheets = static_cast<int>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("vx-bench-query-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    QueryConnection& conn = *window.read().query.query_conn;
    for (int i = 0; i < sheets; ++i) {
        fs::path file;
        if (i % 2 == 0) {
            file = dir / ("s" + std::to_string(i) + ".csv");
            std::ofstream(file) << "a,b\n1,x\n2,y\n";
        } else {
            file = dir / ("s" + std::to_string(i) + ".parquet");
            (void)conn.connection.execute("COPY (SELECT range AS a FROM range(100)) TO '" + file.string() +
                                          "' (FORMAT PARQUET)");
        }
        auto loaded = datatable::load_file(file, 0);
        if (!loaded) {
            state.SkipWithError(loaded.message().c_str());
            return;
        }
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.add_sheet_tab(cx);
            Tab& t = a.workspace.panes[0].tabs.back();
            t.name = "Data " + std::to_string(i);
            auto ds = std::make_shared<datatable::Dataset>(std::move(*loaded));
            t.sheet()->update(app, [&](DataTable& s, ui::Context<DataTable>&) { s.load_dataset(ds); });
        });
    }
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.ensure_query_tab(cx).editor.update(cx.app(), [](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) {
            t.set_text("SELECT 42", tcx);
        });
        a.run_query(cx);  // registers the views once
    });
    const SheetViews views = window.read().sql.sheet_views;
    if (views.size() != static_cast<size_t>(sheets)) state.SkipWithError("the views were not registered");

    double app_seconds = 0, bare_seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_query(cx); });
        const auto t1 = Clock::now();
        {
            std::lock_guard<std::mutex> lock(conn.mutex);
            auto r = conn.connection.query("SELECT 42");
            benchmark::DoNotOptimize(r);
        }
        const auto t2 = Clock::now();
        app_seconds += std::chrono::duration<double>(t1 - t0).count();
        bare_seconds += std::chrono::duration<double>(t2 - t1).count();
        // The result tab goes again, untimed.
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.close_tab(a.workspace.active_pane, a.workspace.panes[a.workspace.active_pane].active, cx);
        });
        dispatcher->run_until_parked();
    }
    if (window.read().sql.sheet_views != views) state.SkipWithError("a repeated query changed the views");
    if (!window.read().notices.notifications.empty()) state.SkipWithError(window.read().notices.notifications.back().message.c_str());
    const double n = static_cast<double>(state.iterations());
    const double app_ms = app_seconds * 1e3 / n, bare_ms = bare_seconds * 1e3 / n;
    state.counters["sheet_views"] = sheets;
    state.counters["run_query_ms"] = app_ms;
    state.counters["bare_select_ms"] = bare_ms;
    state.counters["ratio_to_bare"] = app_ms / bare_ms;
    state.counters["frame_budget_share"] = app_ms / kFrameBudgetMs;
    fs::remove_all(dir);
}
BENCHMARK(BM_LocalQueryRoundTrip)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
