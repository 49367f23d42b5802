// The plot editor panel in the real window object, drawn offscreen at
// 1280 x 800. BM_PlotEditorFrame: one frame of the open panel in Builder
// mode over a plot of 10 expanded layers (about 80 field rows) with the
// MARKS catalogue's pictures already made; `frame_ms` is the frame's time
// and `of_16_7ms` its share of the 16.7 ms frame budget;
// BM_PlotWindowFramePanelClosed is the same window with the panel closed.
// BM_BuilderFigureFrame: a four-panel figure's Builder frame against a
// single plot of the same 20 layers (see below).
// BM_ThumbnailsFirstRender: the 45 pictures of the catalogue made as its
// first render under a theme name not seen before makes them (`ms`).
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <string>

#include "bench/app/offscreen_window.h"
#include "datatable/editing/commit.h"
#include "plotdsl/parse/plot_state.h"
#include "src/plots/mark_catalogue.h"
#include "src/plots/mark_thumbnails.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string ten_layers() {
    const char* marks[] = {"points", "line", "bars", "smooth", "area"};
    std::string text = "[plot]\ntitle = \"Ten layers\"\n\n";
    for (int i = 0; i < 10; ++i)
        text += "[[layer]]\nmark = \"" + std::string(marks[i % 5]) + "\"\nx = \"B2:B10\"\ny = \"C2:C10\"\nalpha = 0.8\n\n";
    return text;
}

// The window with the plot (its card on the grid) and the panel open, or,
// for `panel` false, closed again: the panel's own share is the difference.
void plot_frames(benchmark::State& state, bool panel) {
    bench_window::OffscreenWindow w(panel ? "plot-panel" : "plot-panel-closed");
    w.tab_sheet(0).update(w.app, [](DataTable& t, ui::Context<DataTable>& scx) {
        for (uint64_t r = 1; r <= 9; ++r) {
            (void)datatable::enter_cell_text(t, r, 1, std::to_string(r));
            (void)datatable::enter_cell_text(t, r, 2, std::to_string(r * r));
        }
        t.view.selection_anchor = datatable::Cell{1, 1};
        t.view.cursor = datatable::Cell{9, 2};
        scx.notify();
    });
    w.main->state.update(w.app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.insert_chart(cx);
        a.plot_editor.builder = plotdsl::PlotState::from_toml(ten_layers());
        for (plotdsl::LayerState& l : a.plot_editor.builder.layers) l.expanded = true;
        a.regenerate_source_from_builder(cx);
        cx.notify();
    });
    w.settle();
    if (!panel) {
        w.main->state.update(w.app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.set_plot_editor_open(false, cx); });
        w.settle();
    }
    size_t fields = w.main->state.read().plot_editor.builder_inputs.size() +
                    w.main->state.read().plot_editor.builder_selects.size();
    if (w.main->state.read().plot_editor.builder.layers.size() < 10) state.SkipWithError("the plot has fewer layers");
    double total = 0;
    for (auto _ : state) {
        w.main->state.update(w.app, [](VantorApp&, ui::Context<VantorApp>& cx) { cx.notify(); });
        const Clock::time_point t0 = Clock::now();
        w.settle();
        total += ms_since(t0);
    }
    const double per_frame = total / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = per_frame;
    state.counters["of_16_7ms"] = per_frame / 16.7;
    state.counters["field_widgets"] = static_cast<double>(fields);
}

void BM_PlotEditorFrame(benchmark::State& state) { plot_frames(state, true); }
BENCHMARK(BM_PlotEditorFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PlotWindowFramePanelClosed(benchmark::State& state) { plot_frames(state, false); }
BENCHMARK(BM_PlotWindowFramePanelClosed)->Unit(benchmark::kMillisecond)->Iterations(50);

// A window whose open plot editor holds `builder`, every layer and axis
// row expanded, settled so that every field widget is made.
struct BuilderWindow {
    bench_window::OffscreenWindow w;
    BuilderWindow(const std::string& name, plotdsl::PlotState builder) : w(name) {
        w.tab_sheet(0).update(w.app, [](DataTable& t, ui::Context<DataTable>& scx) {
            for (uint64_t r = 1; r <= 9; ++r) {
                (void)datatable::enter_cell_text(t, r, 1, std::to_string(r));
                (void)datatable::enter_cell_text(t, r, 2, std::to_string(r * r));
            }
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{9, 2};
            scx.notify();
        });
        w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.insert_chart(cx);
            a.plot_editor.builder = std::move(builder);
            a.regenerate_source_from_builder(cx);
            cx.notify();
        });
        w.settle();
    }
    // One Builder frame, ms.
    double frame() {
        w.main->state.update(w.app, [](VantorApp&, ui::Context<VantorApp>& cx) { cx.notify(); });
        const Clock::time_point t0 = Clock::now();
        w.settle();
        return ms_since(t0);
    }
};

plotdsl::LayerState bench_layer(const char* mark) {
    plotdsl::LayerState l;
    l.mark = mark;
    l.aes = {{"x", "B2:B10"}, {"y", "C2:C10"}};
    l.params = {{"alpha", "0.8"}};
    l.expanded = true;
    return l;
}

// BM_BuilderFigureFrame: one Builder frame of a four-panel figure, five
// expanded layers per panel and two expanded secondary axes (`frame_ms`,
// `of_16_7ms`), against one frame of a single plot with the same 20
// layers expanded, measured alternately in the same run (`single_ms`,
// `ratio_to_single`).
void BM_BuilderFigureFrame(benchmark::State& state) {
    const char* marks[] = {"points", "line", "bars", "smooth", "area"};
    plotdsl::PlotState figure;
    figure.layout = plotdsl::PlotLayout{2, std::nullopt, 0.0f, 0.0f, false, false};
    for (uint32_t axis : {2u, 3u}) {
        plotdsl::AxisState a;
        a.axis = axis;
        a.expanded = true;
        figure.y_axes.push_back(a);
    }
    plotdsl::PlotState single;
    for (int s = 0; s < 4; ++s) {
        plotdsl::SubplotState panel;
        for (const char* m : marks) {
            panel.layers.push_back(bench_layer(m));
            single.layers.push_back(bench_layer(m));
        }
        figure.subplots.push_back(std::move(panel));
    }
    single.y_axes = figure.y_axes;
    BuilderWindow fig("builder-figure", figure);
    BuilderWindow one("builder-single", single);
    if (fig.w.main->state.read().plot_editor.builder.subplots.size() != 4) state.SkipWithError("the figure has no panels");
    double total = 0, total_single = 0;
    for (auto _ : state) {
        total += fig.frame();
        state.PauseTiming();
        total_single += one.frame();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = total / n;
    state.counters["of_16_7ms"] = total / n / 16.7;
    state.counters["single_ms"] = total_single / n;
    state.counters["ratio_to_single"] = total / total_single;
    state.counters["field_widgets"] = static_cast<double>(fig.w.main->state.read().plot_editor.builder_inputs.size());
}
BENCHMARK(BM_BuilderFigureFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ThumbnailsFirstRender(benchmark::State& state) {
    const mark_thumbnails::ThumbnailTheme theme = mark_thumbnails::thumbnail_theme(configs::Config::defaults(), false);
    std::set<std::string_view> keys;
    for (const MarkGroup& g : mark_catalogue())
        for (const MarkItem& item : g.items) keys.insert(item.key);
    int round = 0;
    double total = 0;
    size_t drawn = 0;
    for (auto _ : state) {
        // A theme name not seen before: every picture is made again.
        const std::string name = "bench-theme-" + std::to_string(round++);
        const Clock::time_point t0 = Clock::now();
        drawn = 0;
        for (std::string_view key : keys) drawn += mark_thumbnails::render(key, name, theme.theme).has_value();
        total += ms_since(t0);
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
    state.counters["kinds"] = static_cast<double>(keys.size());
    state.counters["pictures"] = static_cast<double>(drawn);
}
BENCHMARK(BM_ThumbnailsFirstRender)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
