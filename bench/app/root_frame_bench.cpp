// BM_RootFrame: one frame of the main window's root view at 1280 × 800 with
// two panes of ten sheet tabs each, their formula bar rows, the active
// sheets holding a 40 × 20 block of texts, and the 135 root listeners, in
// milliseconds per frame against the 16.7 ms budget; timed in alternating
// chunks with the bare grid screen of bench/ui's BM_GridFrame (40 rows of 20
// bordered cells) on an application of its own, whose ratio it reports. Run
// with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ui/grid_screen.h"
#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "bench/app/offscreen_window.h"
#include "src/core/actions.h"
#include "src/app/app_windows.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;

void fill_block(ui::App& app, const SheetHandle& sheet) {
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 0; r < 40; ++r)
            for (uint64_t c = 0; c < 20; ++c)
                (void)datatable::enter_cell_text(t, r, c, c % 3 == 0 ? std::to_string(r * 20 + c) : "cell " + std::to_string(r));
    });
}

void BM_RootFrame(benchmark::State& state) {
    bench_window::OffscreenWindow w("root-frame");
    ui::App& app = w.app;
    const std::shared_ptr<AppWindow>& main = w.main;
    const std::shared_ptr<ui::TestDispatcher>& dispatcher = w.dispatcher;
    auto& win = static_cast<ui::TestWindow&>(*main->window);
    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        for (int i = 0; i < 9; ++i) a.add_sheet_tab(cx);
        a.split_right(0, 9, cx);
        for (int i = 0; i < 9; ++i) a.add_sheet_tab_in_pane(1, cx);
    });
    const VantorApp& s = main->state.read();
    if (s.workspace.panes.size() != 2 || s.workspace.panes[0].tabs.size() != 10 || s.workspace.panes[1].tabs.size() != 10) {
        state.SkipWithError("the workspace is not 2 x 10 tabs");
        return;
    }
    for (const Pane& p : s.workspace.panes) fill_block(app, *p.tabs[p.active].sheet());
    dispatcher->run_until_parked();
    win.draw();

    using namespace bench_grid_screen;
    // The peer on an application of its own, as BM_GridFrame runs it, so
    // that the two frames do not evict each other's cached text.
    ui::App bare_app(std::make_shared<ui::TestDispatcher>());
    ui::TestWindow bare{bare_app, {48 + 80 * kCols, 24 + 20 * kRows}};
    const Theme theme;
    const std::vector<std::string> texts = make_texts(0);
    bare.set_root([&](ui::Window&, ui::App&) { return grid_screen(theme, texts, 0); });
    bare.draw();

    constexpr int kChunk = 5;
    double root_ns = 0, grid_ns = 0;
    long frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kChunk; ++i) {
            win.refresh();
            benchmark::DoNotOptimize(win.draw());
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kChunk; ++i) {
            bare.refresh();
            benchmark::DoNotOptimize(bare.draw());
        }
        const auto t2 = Clock::now();
        root_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        grid_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        frames += kChunk;
    }
    const double root_ms = root_ns / static_cast<double>(frames) / 1e6;
    state.counters["root_ms"] = root_ms;
    state.counters["grid_frame_ms"] = grid_ns / static_cast<double>(frames) / 1e6;
    state.counters["root_over_grid_frame"] = root_ns / grid_ns;
    state.counters["frame_budget_share"] = root_ms / kFrameBudgetMs;
    state.counters["root_listeners"] = static_cast<double>(win.frame().dispatch_nodes.at(0).listeners->actions.size());
    state.counters["elements"] = static_cast<double>(win.frame().layout.node_count());
    AppWindows::of(app).clear();
}
BENCHMARK(BM_RootFrame)->Unit(benchmark::kMillisecond);

}  // namespace
