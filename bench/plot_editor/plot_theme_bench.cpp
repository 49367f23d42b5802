// The Chart Theme picker's live preview in the real window object, drawn
// offscreen at 1280 x 800. BM_PlotThemePreview: two sheets hold ten
// embedded plots of 10,000 points; with the picker open on the default
// plot theme, one arrow key (Up and Down in turn, so each one moves) shows
// the next theme: the settings changed, the theme pushed into both sheets
// and every plot rendered again. `preview_ms` is that key's time;
// `render_only_ms` the same ten plots rendered with `render_embedded_plot`
// alone, in the same iteration; `ratio` the first over the second (the
// picker's own cost) and `of_16_7ms` the preview's share of the 16.7 ms
// frame. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/app/offscreen_window.h"
#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "datatable/model/plot_records.h"
#include "src/app/app_state.h"
#include "src/plots/plot_render.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr uint64_t kPoints = 10'000;
constexpr int kPlotsPerSheet = 5;

// 10,000 rows of x and y in A and B, and five points plots over them.
void fill_sheet(const SheetHandle& sheet, ui::App& app) {
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        for (uint64_t r = 0; r < kPoints; ++r) {
            (void)datatable::enter_cell_text(t, r, 0, std::to_string(r));
            (void)datatable::enter_cell_text(t, r, 1, std::to_string((r * 7919) % 1000));
        }
        const std::string source = "[[layer]]\nmark = \"points\"\nx = \"A1:A" + std::to_string(kPoints) +
                                   "\"\ny = \"B1:B" + std::to_string(kPoints) + "\"\n";
        for (int i = 0; i < kPlotsPerSheet; ++i) (void)datatable::add_plot(t, source, 2 + 22 * i, 3, 480, 320);
        scx.notify();
    });
}

void BM_PlotThemePreview(benchmark::State& state) {
    bench_window::OffscreenWindow w("plot-theme-preview");
    w.main->state.update(w.app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    w.settle();
    const std::vector<SheetHandle> sheets{w.tab_sheet(0), w.tab_sheet(1)};
    for (const SheetHandle& s : sheets) fill_sheet(s, w.app);
    w.main->state.update(w.app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_plot_theme(cx); });
    w.settle();
    w.win().dispatch_action(ui::Action(zorbel::OpenPlotThemePicker));
    w.settle();
    if (!w.main->state.read().chrome.plot_theme_picker) state.SkipWithError("the picker did not open");

    size_t plots = 0;
    for (const SheetHandle& s : sheets) plots += s.read().plots.list.size();
    int key = 0;
    double preview_total = 0, render_total = 0;
    for (auto _ : state) {
        const std::string before = configs::current_config(w.app).plot_theme_id;
        // The highlight starts on the last theme: Up first, then Down.
        const char* stroke = key++ % 2 == 0 ? "up" : "down";
        const Clock::time_point t0 = Clock::now();
        if (!w.win().simulate_keystrokes(stroke)) state.SkipWithError("the key was not taken");
        w.dispatcher->run_until_parked();
        preview_total += ms_since(t0);
        if (configs::current_config(w.app).plot_theme_id == before) state.SkipWithError("the key moved no theme");

        // The peer: the same plots drawn with the theme now in force, alone.
        const std::shared_ptr<const PlotThemeSetting> setting = plot_theme_setting(w.app);
        const Clock::time_point t1 = Clock::now();
        for (const SheetHandle& s : sheets)
            s.update(w.app, [&](DataTable& t, ui::Context<DataTable>&) {
                for (const datatable::EmbeddedPlot& p : t.plots.list)
                    benchmark::DoNotOptimize(render_embedded_plot(t, p.id, *setting));
            });
        render_total += ms_since(t1);
        w.settle();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["preview_ms"] = preview_total / n;
    state.counters["render_only_ms"] = render_total / n;
    state.counters["ratio"] = render_total > 0 ? preview_total / render_total : 0;
    state.counters["of_16_7ms"] = preview_total / n / 16.7;
    state.counters["plots"] = static_cast<double>(plots);
}
BENCHMARK(BM_PlotThemePreview)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
