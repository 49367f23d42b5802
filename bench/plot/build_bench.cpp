// A scatter plot built from a sheet: BM_ScatterPlot1M reads the document
// [plot] x = "A1:A1000000", y = "B1:B1000000" with one points layer over an
// in-memory 1M-row DataSource and runs the user's whole path, figure_layout
// then plot_to_svg. BM_NaiveScatterSvg1M writes the same SVG bytes straight
// from the two arrays in the same run (the frame, background, grid and axes
// taken from one build, each point mapped and formatted in one loop); the
// figure is the ratio of the two (target at most 4) and the plot's time
// against a 2 s budget. The plot reports its own split: reading and stat,
// category colours, domains and ticks, dispatch, hover and hit collection,
// writing, and freeing the built plot.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/panel.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/draw/hit_regions.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/parse/toml_parser.h"

namespace {

using namespace plotdsl;

constexpr std::uint64_t kRows = 1000000;
constexpr const char* kDocument =
    "[plot]\nx = \"A1:A1000000\"\ny = \"B1:B1000000\"\n[[layer]]\nmark = \"points\"\n";

template <class F>
double seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

class Columns : public DataSource {
public:
    Columns() {
        xs.reserve(kRows);
        ys.reserve(kRows);
        for (std::uint64_t i = 0; i < kRows; ++i) {
            xs.push_back(static_cast<double>(i % 1000) * 0.5);
            ys.push_back(std::sin(static_cast<double>(i) * 0.001) * 40.0 + static_cast<double>(i % 37));
        }
    }
    PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) const override {
        if (row >= kRows) return {};
        if (col == 0) return PlotCell(xs[row]);
        if (col == 1) return PlotCell(ys[row]);
        return {};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view>, std::uint64_t, std::uint64_t) const override {
        return std::nullopt;
    }
    std::vector<double> xs;
    std::vector<double> ys;
};

const Columns& source() {
    static const Columns columns;
    return columns;
}

FigureSpec document() {
    FigureSpec figure;
    figure.base = *plot_parse(kDocument);
    return figure;
}

std::string plot_svg(const FigureSpec& figure) {
    auto built = figure_layout(figure, source());
    return built.ok() ? plot_to_svg(*built) : std::string();
}

// What the naive loop copies from one build: the text before the first and
// after the last data row and the panel's frame.
struct NaiveParts {
    std::string head, tail;
    PanelFrame frame;
    std::string reference;
};

NaiveParts naive_parts() {
    NaiveParts parts;
    const FigureSpec figure = document();
    auto built = figure_layout(figure, source());
    parts.reference = plot_to_svg(*built);
    const std::size_t first = parts.reference.find("<g id=\"g-");
    const std::size_t last = parts.reference.find("</g>\n", parts.reference.rfind("<g id=\"g-"));
    parts.head = parts.reference.substr(0, first);
    parts.tail = parts.reference.substr(last + 5);
    std::vector<DataFrame> visible{layer_data(figure.base, figure.base.layers[0], source())};
    parts.frame = panel_layout(figure.base, PlotStyle{}, 0.0f, visible).frame;
    return parts;
}

std::string naive_svg(const NaiveParts& parts) {
    const Columns& c = source();
    std::string out;
    out.reserve(parts.head.size() + parts.tail.size() + kRows * 110);
    out += parts.head;
    auto sink = std::back_inserter(out);
    for (std::uint64_t i = 0; i < kRows; ++i) {
        const PlotPoint at = parts.frame.map(c.xs[i], c.ys[i]);
        fmt::format_to(sink,
                       "<g id=\"g-{}\">\n<circle cx=\"{}\" cy=\"{}\" r=\"3\" fill=\"#0072b2\" stroke=\"none\" "
                       "clip-path=\"url(#clip-1)\"/>\n</g>\n",
                       i + 1, at.x, at.y);
    }
    out += parts.tail;
    return out;
}

void BM_ScatterPlot1M(benchmark::State& state) {
    const FigureSpec figure = document();
    (void)source();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string svg = plot_svg(figure);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    // The split, once, outside the timed loop.
    const PlotSpec& spec = figure.base;
    const PlotStyle style;
    DataFrame data;
    std::vector<CategoryColor> pairs;
    std::vector<Primitive> drawn;
    std::vector<HoverDatum> hover;
    std::vector<HitRegion> hits;
    const double read_s = seconds_for([&] { data = layer_data(spec, spec.layers[0], source()); });
    const double colour_s = seconds_for([&] { pairs = color_layer_categories(spec, spec.layers[0], style.palette, data); });
    PanelFrame frame;
    const std::vector<DataFrame> visible{data};
    const double layout_s = seconds_for([&] { frame = panel_layout(spec, style, 0.0f, visible).frame; });
    const double dispatch_s = seconds_for([&] { drawn = layers_build(spec.layers[0], data, frame, style, 0, nullptr, true); });
    const double hover_s = seconds_for([&] {
        collect_hover_data(drawn, data, 0, hover);
        collect_hit_regions(drawn, hits);
    });
    auto built = figure_layout(figure, source());
    const double free_s = seconds_for([&] { BuiltPlot dropped = std::move(*built); });
    built = figure_layout(figure, source());
    const double write_s = seconds_for([&] { benchmark::DoNotOptimize(plot_to_svg(*built).size()); });
    state.counters["read_stat_ms"] = read_s * 1e3;
    state.counters["colours_ms"] = colour_s * 1e3;
    state.counters["domains_ticks_ms"] = layout_s * 1e3;
    state.counters["dispatch_ms"] = dispatch_s * 1e3;
    state.counters["hover_hits_ms"] = hover_s * 1e3;
    state.counters["write_ms"] = write_s * 1e3;
    state.counters["free_ms"] = free_s * 1e3;
    state.counters["budget_ms"] = 2000;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_NaiveScatterSvg1M(benchmark::State& state) {
    const NaiveParts parts = naive_parts();
    // The comparison only holds if both write the same document.
    if (const std::string naive = naive_svg(parts); naive != parts.reference) {
        std::size_t at = 0;
        while (at < naive.size() && at < parts.reference.size() && naive[at] == parts.reference[at]) ++at;
        std::fprintf(stderr, "naive: %s\nplot:  %s\n", naive.substr(at > 80 ? at - 80 : 0, 200).c_str(),
                     parts.reference.substr(at > 80 ? at - 80 : 0, 200).c_str());
        state.SkipWithError("the naive loop writes other bytes than the plot");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string svg = naive_svg(parts);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_ScatterPlot1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NaiveScatterSvg1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
