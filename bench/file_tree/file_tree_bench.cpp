// BM_FileTreeRebuildFrame: `refresh_file_tree` over a project of 100 sheet
// tabs, 3 connections of 20 tables of 30 columns each and a shared
// document's 500 server files in 10 folders, then one frame of the 1280 × 800
// window with the project tree shown and every folder of it expanded, in
// milliseconds per rebuild and frame against the 16.7 ms budget. The rebuild
// and the frame are also reported apart. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "src/app/app_windows.h"
#include "src/core/actions.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;

void BM_FileTreeRebuildFrame(benchmark::State& state) {
    // The last argument 0 keeps a platform the caller has already set. This must come before
    // ensure_platform, as Qt reads the variable when its application starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    icons::IconAssets::install(app.assets());
    ensure_actions_registered(app);
    configs::Config c = configs::Config::defaults();
    c.apply_system_theme(false);
    configs::install_config(app, std::move(c));
    // The opener must be in place before open is called: it makes the window a TestWindow, which
    // the static_cast below relies on.
    AppWindows::of(app).set_opener(
        [](ui::App& a) -> std::unique_ptr<ui::Window> { return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800}); });
    ui::set_quit_handler(app, [] {});
    std::shared_ptr<AppWindow> main = AppWindows::of(app).open(app);
    auto& win = static_cast<ui::TestWindow&>(*main->window);
    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Adds 99 tabs, not 100, because the workspace already starts with one; the count is
        // checked below before anything is timed.
        for (int i = 0; i < 99; ++i) a.add_sheet_tab(cx);
        // Connection ids start at 1 while the names count from 0. In total the tree gets 3 × 20 ×
        // 30 = 1,800 column entries.
        for (int k = 0; k < 3; ++k) {
            WarehouseSchemaCache cache;
            DatabaseSchema db{"db" + std::to_string(k), {}};
            for (int t = 0; t < 20; ++t) {
                TableSchema table{"public", "table_" + std::to_string(t), {}};
                for (int col = 0; col < 30; ++col) table.columns.push_back({"column_" + std::to_string(col), "BIGINT"});
                db.tables.push_back(std::move(table));
            }
            cache.databases.push_back(std::move(db));
            a.sql.connections.push_back(named_connection(static_cast<uint64_t>(k + 1), "Warehouse " + std::to_string(k), std::move(cache)));
        }
        a.collab_client.collab_session = CollabSession{};
        ServerListing listing{"team.example", {}, {}};
        // The remainder spreads the files evenly, 50 to a folder: f = 123 becomes
        // folder3/doc123.vantor.
        for (int f = 0; f < 500; ++f)
            listing.files.push_back({"file-" + std::to_string(f), "folder" + std::to_string(f % 10) + "/doc" + std::to_string(f) + ".vantor"});
        a.file_tree.server_listing = std::move(listing);
        a.side_panels.show_file_tree = true;
        cx.notify();
    });
    const VantorApp& s = main->state.read();
    if (s.workspace.tab_count() != 100) {
        state.SkipWithError("the workspace does not hold 100 tabs");
        return;
    }
    // The tree state is an entity of its own, so it takes a nested update inside the app state's.
    // This runs after every rebuild, so that each measured frame has all folders open.
    auto expand_all = [&] {
        main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.file_tree.state->update(cx.app(), [](widgets::TreeState& t, ui::Context<widgets::TreeState>& tcx) { t.expand_all(tcx); });
        });
    };
    // Queued work is run to its end and one frame drawn before the loop, which keeps first-time
    // costs out of the measured rounds.
    dispatcher->run_until_parked();
    expand_all();
    win.draw();

    double rebuild_ns = 0, frame_ns = 0;
    long rounds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        // The rebuild share, t0 to t1, includes expanding the folders again; t1 to t2 is the
        // drawing alone.
        const auto t0 = Clock::now();
        main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_file_tree(cx); });
        expand_all();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(win.draw());
        const auto t2 = Clock::now();
        rebuild_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        frame_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++rounds;
        // Read after t2, so it is in neither sum; the counter reports the last round's rows.
        rows = s.file_tree.state->read().rows().size();
    }
    // Nanoseconds summed over all rounds become milliseconds per round: 20,000,000 ns over 2
    // rounds gives 10 ms.
    const double total_ms = (rebuild_ns + frame_ns) / static_cast<double>(rounds) / 1e6;
    state.counters["rebuild_and_frame_ms"] = total_ms;
    state.counters["rebuild_ms"] = rebuild_ns / static_cast<double>(rounds) / 1e6;
    state.counters["frame_ms"] = frame_ns / static_cast<double>(rounds) / 1e6;
    // A share of 1 means rebuild and frame together use the whole budget; 8.35 ms gives 0.5.
    state.counters["frame_budget_share"] = total_ms / kFrameBudgetMs;
    state.counters["visible_rows"] = static_cast<double>(rows);
    // Clears the window registry while the app and its dispatcher, both locals here, still exist.
    AppWindows::of(app).clear();
}
// No iteration count is fixed, so the library chooses it, and the counters have to be means per
// round.
BENCHMARK(BM_FileTreeRebuildFrame)->Unit(benchmark::kMillisecond);

}  // namespace
