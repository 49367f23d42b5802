// BM_StyleConsensus: what the format bar needs at every render of a sheet
// pane (the selection's consensus, computed without its cache, the font
// list with the family box width, and the chart menu's tiles) for a
// 1,000 × 100 selection whose cells carry mixed styles, in ms per render
// against the 16.7 ms frame budget, and as a ratio to a bare loop of
// DataTable::cell_style over the same cells measured in the same run.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "bench/app/offscreen_window.h"
#include "src/core/actions.h"
#include "src/app/app_windows.h"
#include "src/bars/format_bar_host.h"
#include "ui-components/format_bar/consensus.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
using K = sheetcore::StyleChange::Kind;

constexpr double kFrameBudgetMs = 16.7;
constexpr uint64_t kRows = 1000, kCols = 100;

using Window = bench_window::OffscreenWindow;

void select(DataTable& t, datatable::Cell a, datatable::Cell b) {
    t.view.selection_anchor = a;
    t.view.cursor = b;
}

// Every cell gets a style of its own: bold on all, italic on every other
// row, fills in bands of columns, a currency format on half the columns,
// alignments in stripes, and numbers typed into the first column.
void style_cells(DataTable& t) {
    for (uint64_t r = 0; r < kRows; r += 3) (void)datatable::enter_cell_text(t, r, 0, std::to_string(r) + ".125");
    select(t, {0, 0}, {kRows - 1, kCols - 1});
    t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::Bold, true));
    for (uint64_t r = 0; r < kRows; r += 2) {
        select(t, {r, 0}, {r, kCols - 1});
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::Italic, true));
    }
    for (uint64_t c = 0; c < kCols; c += 10) {
        select(t, {0, c}, {kRows - 1, c + 4});
        t.apply_style_to_selection(sheetcore::StyleChange::with_color(K::FillColor, sheetcore::Rgba{0.9f, 0.95f, 1.0f, 1.0f}));
        select(t, {0, c + 5}, {kRows - 1, c + 9});
        t.apply_number_format(
            sheetcore::StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("$#,##0.00")), false);
    }
    for (uint64_t r = 0; r < kRows; r += 5) {
        select(t, {r, 0}, {r + 1, kCols - 1});
        t.apply_style_to_selection(sheetcore::StyleChange::with_byte(K::HorizontalAlign, 2));
    }
    select(t, {0, 0}, {kRows - 1, kCols - 1});
}

void BM_StyleConsensus(benchmark::State& state) {
    Window w("style-consensus");
    const SheetHandle sheet = *w.main->state.read().active_sheet();
    sheet.update(w.app, [](DataTable& t, ui::Context<DataTable>&) { style_cells(t); });
    const DataTable& t = sheet.read();
    if (t.format.cell_styles->size() < kRows * kCols) {
        state.SkipWithError("the cells do not carry styles of their own");
        return;
    }
    // The chart menu open: its tiles take their pictures from the cache
    // after the first render.
    w.main->state.update(w.app, [](VantorApp& a, ui::Context<VantorApp>&) {
        a.bars.format_bar.popup = ui_components::FormatPopup::InsertChart;
    });
    const VantorApp& app = w.main->state.read();
    const ui_components::FormatBarLook look = ui_components::format_bar_look(w.app);
    (void)chart_menu_inputs(app, look, w.app);
    // The font list is fetched while it is empty, at the first render.
    ui_components::FormatBarState fonts;
    ui_components::fill_font_list(fonts, w.app.text_system().font_names());
    double ns = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ui_components::FormatConsensus c = ui_components::compute_format_consensus(t);
        ui_components::fill_font_list(fonts, {});
        benchmark::DoNotOptimize(fonts.family_box_width);
        std::vector<ui_components::ChartMenuEntry> entries = chart_menu_inputs(app, look, w.app);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(entries);
        ++runs;
        if (c.bold != true || c.italic || c.horizontal_align != 0 || c.decimals != 3)
            state.SkipWithError("the consensus is wrong");
    }
    // The bare loop over the same cells.
    const auto t0 = Clock::now();
    constexpr int kLoops = 5;
    for (int i = 0; i < kLoops; ++i)
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t col = 0; col < kCols; ++col) {
                sheetcore::Style s = t.cell_style(r, col);
                benchmark::DoNotOptimize(s);
            }
    const double loop_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kLoops;
    const double ms = ns / 1e6 / static_cast<double>(runs);
    state.counters["ms_per_render"] = ms;
    state.counters["budget_ratio"] = ms / kFrameBudgetMs;
    state.counters["cell_style_loop_ms"] = loop_ms;
    state.counters["loop_ratio"] = ms / loop_ms;
}
BENCHMARK(BM_StyleConsensus)->Unit(benchmark::kMillisecond);

}  // namespace
