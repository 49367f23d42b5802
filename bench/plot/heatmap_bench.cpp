// A heatmap with a value column over a 1,000 x 1,000 grid (1M rows, default
// parameters: padding, value labels) through layers_build and plot_to_svg,
// and in the same run a points layer over the same rows and panel through
// the same two steps; the figure is the ratio (target at most 2x).
// BM_DistinctIndex1M ranks the same million x values in their distinct
// list by binary search (the builders' way) and by the linear scan from the
// list's start, over the first 10,000 rows only for the scan.
// BM_ContourNoisyGrid draws the contour lines of a 300 x 300 grid of noise
// (tens of thousands of line pieces per level) through layers_build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plotdsl/builder/layers.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/marks/color_ramp.h"
#include "plotdsl/parse/toml_parser.h"

namespace {

using namespace plotdsl;

constexpr std::size_t kSide = 1000;
constexpr std::size_t kRows = kSide * kSide;

template <class F>
double seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

DataFrame grid_rows() {
    std::vector<double> x(kRows), y(kRows), v(kRows);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> d(0, 1000);
    for (std::size_t i = 0; i < kRows; ++i) {
        x[i] = static_cast<double>(i % kSide);
        y[i] = static_cast<double>(i / kSide);
        v[i] = d(rng);
    }
    DataFrame f;
    f.insert("x", number_column(std::move(x)));
    f.insert("y", number_column(std::move(y)));
    f.insert("fill", number_column(std::move(v)));
    return f;
}

std::size_t draw(const LayerSpec& layer, const DataFrame& data, const PanelFrame& panel, const PlotStyle& style) {
    BuiltPlot plot;
    plot.width = 640;
    plot.height = 480;
    plot.primitives = layers_build(layer, data, panel, style, 0, nullptr, false);
    const std::string svg = plot_to_svg(plot);
    benchmark::DoNotOptimize(svg.data());
    // A large points layer is one primitive of marker rows: its rows count.
    std::size_t drawn = 0;
    for (const Primitive& p : plot.primitives) {
        const auto* rows = std::get_if<prim::MarkerRows>(&p);
        drawn += rows ? rows->size() : 1;
    }
    return drawn;
}

void BM_HeatmapGrid1M(benchmark::State& state) {
    const DataFrame data = grid_rows();
    const PlotSpec heat = *plot_parse("[[layer]]\nmark = \"heatmap\"\n");
    const PlotSpec points = *plot_parse("[[layer]]\nmark = \"points\"\n");
    PanelFrame panel;
    panel.rect = {60, 20, 560, 420};
    panel.x_min = -0.5;
    panel.x_max = 999.5;
    panel.y_min = -0.5;
    panel.y_max = 999.5;
    const PlotStyle style;
    double heat_s = 0, points_s = 0;
    std::size_t cells = 0, circles = 0;
    for (auto _ : state) {
        const double s = seconds_for([&] { cells = draw(heat.layers.front(), data, panel, style); });
        state.SetIterationTime(s);
        heat_s += s;
        points_s += seconds_for([&] { circles = draw(points.layers.front(), data, panel, style); });
    }
    if (cells != 2 * kRows || circles != kRows) state.SkipWithError("not every row was drawn");
    const double n = static_cast<double>(state.iterations());
    state.counters["heatmap_ms"] = heat_s * 1e3 / n;
    state.counters["points_ms"] = points_s * 1e3 / n;
    state.counters["ratio_vs_points"] = heat_s / points_s;
}
BENCHMARK(BM_HeatmapGrid1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DistinctIndex1M(benchmark::State& state) {
    const DataFrame data = grid_rows();
    const std::vector<double> x = data.find("fill")->to_numbers();
    const std::vector<double> list = distinct_values(x, 1e-12);
    constexpr std::size_t kScanned = 10000;
    double search_s = 0, scan_s = 0;
    for (auto _ : state) {
        const double s = seconds_for([&] {
            std::size_t sum = 0;
            for (double v : x) sum += distinct_index(list, v, 1e-12).value_or(0);
            benchmark::DoNotOptimize(sum);
        });
        state.SetIterationTime(s);
        search_s += s;
        scan_s += seconds_for([&] {
            std::size_t sum = 0;
            for (std::size_t i = 0; i < kScanned; ++i) {
                for (std::size_t k = 0; k < list.size(); ++k) {
                    if (std::fabs(list[k] - x[i]) < 1e-12) {
                        sum += k;
                        break;
                    }
                }
            }
            benchmark::DoNotOptimize(sum);
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["search_ms"] = search_s * 1e3 / n;
    state.counters["scan_ms_per_1M_rows"] = scan_s * 1e3 / n * (double(kRows) / kScanned);
    state.counters["distinct"] = static_cast<double>(list.size());
}
BENCHMARK(BM_DistinctIndex1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ContourNoisyGrid(benchmark::State& state) {
    constexpr std::size_t kContourSide = 300;
    std::vector<double> x, y, z;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> d(0, 1);
    for (std::size_t i = 0; i < kContourSide * kContourSide; ++i) {
        x.push_back(static_cast<double>(i % kContourSide));
        y.push_back(static_cast<double>(i / kContourSide));
        z.push_back(d(rng));
    }
    DataFrame data;
    data.insert("x", number_column(std::move(x)));
    data.insert("y", number_column(std::move(y)));
    data.insert("z", number_column(std::move(z)));
    const PlotSpec contour = *plot_parse("[[layer]]\nmark = \"contour\"\nfilled = false\n");
    PanelFrame panel;
    panel.rect = {60, 20, 560, 420};
    panel.x_min = -0.5;
    panel.x_max = kContourSide - 0.5;
    panel.y_min = -0.5;
    panel.y_max = kContourSide - 0.5;
    const PlotStyle style;
    std::size_t lines = 0;
    for (auto _ : state) {
        const std::vector<Primitive> drawn = layers_build(contour.layers.front(), data, panel, style, 0, nullptr, false);
        lines = drawn.size();
        benchmark::DoNotOptimize(drawn.data());
    }
    state.counters["polylines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ContourNoisyGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
