// Writing and rasterising plots. BM_SvgWriteScatter1M writes a scatter of one
// million hoverable points (each a data-row group holding one clipped,
// translucent circle) with plot_to_svg; BM_SvgNaiveScatter1M appends the same
// bytes with fmt into a reserved string in the same run, the floor for any
// writer. The figure is the writer's time over the naive loop's (target at
// most 1.5). BM_RasterizeScatter10k rasterises 10,000 points and two axes at
// 1200 x 800 against a 250 ms budget (the export and print paths).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "plotdsl/axis/axis_drawing.h"
#include "plotdsl/axis/ticks.h"
#include "plotdsl/draw/font_database.h"
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"

namespace {

using namespace plotdsl;

constexpr const char* kFill = "#4292c6";
constexpr float kRadius = 3.0f;
constexpr float kOpacity = 0.7f;

struct Point {
    float x, y;
};

std::vector<Point> scatter(std::size_t n) {
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<float> x(60.0f, 560.0f);
    std::uniform_real_distribution<float> y(20.0f, 340.0f);
    std::vector<Point> points(n);
    for (Point& p : points) p = {x(rng), y(rng)};
    return points;
}

BuiltPlot scatter_plot(const std::vector<Point>& points, bool axes) {
    BuiltPlot plot;
    plot.width = 600;
    plot.height = 400;
    plot.background = "#ffffff";
    plot.primitives.reserve(points.size() + 3);
    plot.primitives.push_back(prim::ClipRect{1, 60, 20, 500, 320});
    for (std::size_t i = 0; i < points.size(); ++i) {
        prim::Group g;
        g.children.push_back(prim::Circle{.cx = points[i].x, .cy = points[i].y, .r = kRadius,
                                          .fill = kFill, .opacity = kOpacity, .clip = 1u});
        g.role = DataRowRole{};
        g.row_index = i;
        g.hover_serial = next_element_id();
        plot.primitives.push_back(std::move(g));
    }
    if (axes) {
        PanelFrame scales;
        scales.rect = {60, 20, 500, 320};
        const PlotStyle style;
        draw_x_axis(continuous_ticks(5, std::nullopt, 0, 100), scales, style, style.font_family,
                    std::nullopt, plot.primitives);
        draw_y_axis(continuous_ticks(5, std::nullopt, 0, 1), scales, style, style.font_family,
                    std::nullopt, plot.primitives);
    }
    return plot;
}

const std::vector<Point>& million() {
    static const std::vector<Point> points = scatter(1000000);
    return points;
}

const BuiltPlot& million_plot() {
    static const BuiltPlot plot = scatter_plot(million(), false);
    return plot;
}

std::string naive_scatter(const std::vector<Point>& points) {
    std::string out;
    out.reserve(points.size() * 120);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\" viewBox=\"0 0 600 400\">\n"
           "<rect width=\"600\" height=\"400\" fill=\"#ffffff\"/>\n"
           "<defs>\n<clipPath id=\"clip-1\"><rect x=\"60\" y=\"20\" width=\"500\" height=\"320\"/></clipPath>\n</defs>\n";
    auto sink = std::back_inserter(out);
    for (std::size_t i = 0; i < points.size(); ++i) {
        fmt::format_to(sink,
                       "<g id=\"g-{}\">\n<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"{}\" stroke=\"none\" "
                       "opacity=\"0.7\" clip-path=\"url(#clip-1)\"/>\n</g>\n",
                       i + 1, points[i].x, points[i].y, kRadius, kFill);
    }
    out += "</svg>";
    return out;
}

void BM_SvgWriteScatter1M(benchmark::State& state) {
    const BuiltPlot& plot = million_plot();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string svg = plot_to_svg(plot);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    // The comparison only holds if both loops write the same document.
    if (plot_to_svg(plot) != naive_scatter(million())) {
        state.SkipWithError("the naive loop writes other bytes than plot_to_svg");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_SvgNaiveScatter1M(benchmark::State& state) {
    const std::vector<Point>& points = million();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string svg = naive_scatter(points);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_RasterizeScatter10k(benchmark::State& state) {
    const std::string svg = plot_to_svg(scatter_plot(scatter(10000), true));
    (void)shared_font_database();  // built once per process, not per image
    std::size_t png_bytes = 0;
    for (auto _ : state) {
        RasterResult result = svg_rasterize(svg, 1200, 800);
        const auto* png = std::get_if<raster::Png>(&result);
        if (!png) {
            state.SkipWithError("rasterising failed");
            break;
        }
        png_bytes = png->bytes.size();
    }
    state.counters["budget_ms"] = 250;
    state.counters["png_kB"] = static_cast<double>(png_bytes) / 1e3;
}

}  // namespace

// Medians of three runs: the machines these run on are shared.
BENCHMARK(BM_SvgWriteScatter1M)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SvgNaiveScatter1M)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RasterizeScatter10k)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
