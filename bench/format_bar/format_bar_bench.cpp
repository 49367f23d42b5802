// BM_FormatBarFrame: one frame of the main window (1280 × 800, one sheet
// pane with its format bar) in ms against the 16.7 ms frame budget, with
// the bar closed (arg 0) and with the family picker open over 500 family
// names (arg 1). BM_Consensus: the format bar's consensus over a
// whole-column selection of 100,000 rows whose cells carry styles, in ms
// against a 2 ms share of a frame. BM_ColorPickerFrame and
// BM_BorderPickerFrame: the window's frame with a picker open (see below).
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/ui/grid_screen.h"
#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "bench/app/offscreen_window.h"
#include "src/core/actions.h"
#include "src/app/app_windows.h"
#include "ui-components/format_bar/consensus.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;
constexpr double kConsensusShareMs = 2.0;

using Window = bench_window::OffscreenWindow;

void BM_FormatBarFrame(benchmark::State& state) {
    Window w("format-bar");
    const bool picker = state.range(0) == 1;
    w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        if (picker) {
            a.bars.format_bar.all_fonts.clear();
            for (int i = 0; i < 500; ++i) a.bars.format_bar.all_fonts.push_back("Family " + std::to_string(1000 + i));
            a.bars.format_bar.popup = ui_components::FormatPopup::FontFamily;
        }
        cx.notify();
    });
    w.dispatcher->run_until_parked();
    w.win().draw();
    if (picker && !w.win().bounds("ffp-item-499")) {
        state.SkipWithError("the family picker does not list 500 names");
        return;
    }
    double ns = 0;
    long frames = 0;
    for (auto _ : state) {
        w.win().refresh();
        const auto t0 = Clock::now();
        w.win().draw();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++frames;
    }
    const double ms = ns / 1e6 / static_cast<double>(frames);
    state.counters["ms_per_frame"] = ms;
    state.counters["budget_ratio"] = ms / kFrameBudgetMs;
}
BENCHMARK(BM_FormatBarFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Consensus(benchmark::State& state) {
    Window w("format-bar");
    const SheetHandle sheet = *w.main->state.read().active_sheet();
    sheet.update(w.app, [](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 0; r < 100'000; r += 7) (void)datatable::enter_cell_text(t, r, 1, std::to_string(r) + ".25");
        t.view.selection_anchor = datatable::Cell{0, 1};
        t.view.cursor = datatable::Cell{99'999, 1};
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
        t.view.selection_anchor = datatable::Cell{0, 1};
        t.view.cursor = datatable::Cell{49'999, 1};
        t.apply_style_to_selection(sheetcore::StyleChange::with_byte(sheetcore::StyleChange::Kind::HorizontalAlign, 2));
        t.view.selection_anchor = datatable::Cell{0, 1};
        t.view.cursor = datatable::Cell{99'999, 1};
    });
    const DataTable& t = sheet.read();
    double ns = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ui_components::FormatConsensus c = ui_components::compute_format_consensus(t);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(c);
        ++runs;
        if (!c.bold) state.SkipWithError("the column is not all bold");
    }
    const double ms = ns / 1e6 / static_cast<double>(runs);
    state.counters["ms_per_consensus"] = ms;
    state.counters["share_ratio"] = ms / kConsensusShareMs;
}
BENCHMARK(BM_Consensus)->Unit(benchmark::kMillisecond);

// The same selection on the frame's path: the consensus the bar takes from
// its cache while nothing it reads has moved (the frame after the first).
void BM_ConsensusCached(benchmark::State& state) {
    Window w("format-bar");
    const SheetHandle sheet = *w.main->state.read().active_sheet();
    sheet.update(w.app, [](DataTable& t, ui::Context<DataTable>&) {
        t.view.selection_anchor = datatable::Cell{0, 1};
        t.view.cursor = datatable::Cell{99'999, 1};
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
    });
    const DataTable& t = sheet.read();
    ui_components::ConsensusCache cache;
    (void)cache.get(t);
    double ns = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const ui_components::FormatConsensus& c = cache.get(t);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(&c);
        ++runs;
    }
    const double ms = ns / 1e6 / static_cast<double>(runs);
    state.counters["ms_per_consensus"] = ms;
    state.counters["share_ratio"] = ms / kConsensusShareMs;
}
BENCHMARK(BM_ConsensusCached)->Unit(benchmark::kMillisecond);

// The bare grid screen of bench/ui's BM_GridFrame, measured in this run as
// the pickers' reference: ms per frame, averaged over `frames`.
double grid_frame_ms(int frames) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    using namespace bench_grid_screen;
    ui::TestWindow window{app, {48 + 80 * kCols, 24 + 20 * kRows}};
    Theme theme;
    std::vector<std::string> texts = make_texts(0);
    window.set_root([&](ui::Window&, ui::App&) { return grid_screen(theme, texts, 0); });
    window.draw();
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        window.refresh();
        benchmark::DoNotOptimize(window.draw());
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
}

// BM_ColorPickerFrame (the text colour picker) and BM_BorderPickerFrame
// (the border picker with its custom colour open): one frame of the main
// window with the picker open under the bar, in ms against the 16.7 ms
// budget, and as a ratio to the bare grid screen of BM_GridFrame measured
// in the same run.
void picker_frame(benchmark::State& state, ui_components::FormatPopup popup, const char* probe) {
    Window w("format-bar");
    w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.bars.format_bar.popup = popup;
        a.bars.format_bar.custom_color_open = popup == ui_components::FormatPopup::Borders;
        cx.notify();
    });
    w.dispatcher->run_until_parked();
    w.win().draw();
    if (!w.win().bounds(probe)) {
        state.SkipWithError("the picker is not open");
        return;
    }
    double ns = 0;
    long frames = 0;
    for (auto _ : state) {
        w.win().refresh();
        const auto t0 = Clock::now();
        w.win().draw();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++frames;
    }
    const double ms = ns / 1e6 / static_cast<double>(frames);
    const double grid = grid_frame_ms(50);
    state.counters["ms_per_frame"] = ms;
    state.counters["budget_ratio"] = ms / kFrameBudgetMs;
    state.counters["grid_frame_ms"] = grid;
    state.counters["grid_ratio"] = ms / grid;
}

void BM_ColorPickerFrame(benchmark::State& state) { picker_frame(state, ui_components::FormatPopup::TextColor, "tcp-63"); }
BENCHMARK(BM_ColorPickerFrame)->Unit(benchmark::kMillisecond);

void BM_BorderPickerFrame(benchmark::State& state) { picker_frame(state, ui_components::FormatPopup::Borders, "bcp-63"); }
BENCHMARK(BM_BorderPickerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
