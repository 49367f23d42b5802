// BM_BeeswarmPlot100k: a beeswarm layer of 100,000 rows in 5 categories
// through layers_build and plot_to_svg on a 600 x 400 panel, and in the same
// run a points layer over the same rows (x the category's column) on the
// same panel; the figure is the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "plotdsl/builder/layers.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/parse/toml_parser.h"

namespace {

using namespace plotdsl;

// Times two layers over the same y values, one placed by category text and one by numeric
// position, each taken from build to finished SVG by render. The rows, both parsed layers and the
// shared panel are prepared once before the loop. The beeswarm's time is the one reported; the
// points run follows it in each iteration and feeds only the counters.
constexpr std::size_t kRows = 100000;

template <class F>
double seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Returns the number of primitives layers_build gave, which need not be the number of rows.
// Building, writing and freeing the plot all fall within the caller's timed span.
std::size_t render(const LayerSpec& layer, const DataFrame& data, const PanelFrame& panel) {
    BuiltPlot plot;
    plot.width = 700;
    plot.height = 480;
    plot.primitives = layers_build(layer, data, panel, PlotStyle{}, 0, nullptr, false);
    const std::size_t drawn = plot.primitives.size();
    const std::string svg = plot_to_svg(plot);
    benchmark::DoNotOptimize(svg.data());
    return drawn;
}

void BM_BeeswarmPlot100k(benchmark::State& state) {
    std::mt19937_64 rng(36);
    std::normal_distribution<double> value(50.0, 12.0);
    DataColumn::Texts categories(kRows);
    std::vector<double> positions(kRows);
    std::vector<double> ys(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        const std::size_t g = i % 5;
        categories[i] = "group " + std::to_string(g);
        positions[i] = static_cast<double>(g);
        // Group means run from 50 to 70 with a deviation of 12, so the panel's y limits of 0 and
        // 120 lie just over four deviations from the outermost means.
        ys[i] = value(rng) + 5.0 * static_cast<double>(g);
    }
    DataFrame swarm;
    swarm.insert("x", text_column(categories));
    swarm.insert("y", number_column(ys));
    DataFrame points;
    points.insert("x", number_column(positions));
    points.insert("y", number_column(ys));
    const LayerSpec swarm_layer = plot_parse("[[layer]]\nmark = \"beeswarm\"\n")->layers.front();
    const LayerSpec points_layer = plot_parse("[[layer]]\nmark = \"points\"\n")->layers.front();
    PanelFrame panel;
    panel.rect = {60, 20, 600, 400};
    // Half a unit beyond positions 0 and 4 gives each of the five categories a band one unit wide.
    panel.x_min = -0.5;
    panel.x_max = 4.5;
    panel.y_min = 0;
    panel.y_max = 120;

    double swarm_s = 0, points_s = 0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        const double s = seconds_for([&] { drawn = render(swarm_layer, swarm, panel); });
        state.SetIterationTime(s);
        swarm_s += s;
        points_s += seconds_for([&] { render(points_layer, points, panel); });
    }
    // Only the beeswarm's count from the last iteration is kept; the points count is discarded.
    if (drawn == 0) state.SkipWithError("no beeswarm point was drawn");
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = swarm_s * 1e3 / n;
    state.counters["points_ms"] = points_s * 1e3 / n;
    state.counters["ratio_vs_points"] = swarm_s / points_s;
    state.counters["drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_BeeswarmPlot100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
