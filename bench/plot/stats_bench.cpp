// Plots computed from statistics. BM_StatPlots builds the document
// [[layer]] boxplot of B by A (20 groups) and [[layer]] density of B over a
// 100,000-row DataSource through build_plot_document and plot_to_svg; its
// floor, BM_StatPlotsFloor, is what the two stats cannot avoid, measured in
// the same run: a std::sort of the 100,000 values and the density's
// 512 x 100,000 std::exp kernel evaluations. The figure is the ratio
// (target at most 1.5), printed as the counter floor_ratio.
// BM_LoessSmooth20k and BM_LinearSmooth20k fit the same 20,000 points
// through the smooth stat (loess with span 0.75, and the straight line).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/stats/stat_apply.h"

namespace {

using namespace plotdsl;

constexpr std::uint64_t kRows = 100000;
constexpr const char* kDocument =
    "[plot]\ntitle = \"Stat plots\"\n"
    "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A1:A100000\", y = \"B1:B100000\" }\n"
    "[[layer]]\nmark = \"density\"\naes = { x = \"B1:B100000\" }\n";

class Columns : public DataSource {
public:
    Columns() {
        groups.reserve(kRows);
        values.reserve(kRows);
        for (std::uint64_t i = 0; i < kRows; ++i) {
            groups.push_back(static_cast<double>(i % 20 + 1));
            // A skewed spread with a few far values, so the boxes have outliers.
            const double u = static_cast<double>((i * 7919) % 10007) / 10007.0;
            values.push_back(50.0 + 10.0 * std::sin(static_cast<double>(i) * 0.37) + 30.0 * u * u * u);
        }
    }
    PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) const override {
        if (row >= kRows) return {};
        if (col == 0) return PlotCell(groups[row]);
        if (col == 1) return PlotCell(values[row]);
        return {};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view>, std::uint64_t, std::uint64_t) const override {
        return std::nullopt;
    }
    std::vector<double> groups;
    std::vector<double> values;
};

const Columns& source() {
    static const Columns columns;
    return columns;
}

// The floor once: sorting the values and the density's kernel calls.
double floor_seconds() {
    const std::vector<double>& v = source().values;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
    const double lo = sorted.front(), hi = sorted.back();
    const double h = 1.0;
    double total = 0.0;
    for (int g = 0; g < 512; ++g) {
        const double at = lo + (hi - lo) * g / 511.0;
        double sum = 0.0;
        for (double x : v) {
            const double u = (at - x) * h;
            sum += std::exp(-0.5 * u * u);
        }
        total += sum;
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StatPlots(benchmark::State& state) {
    (void)source();
    std::size_t bytes = 0;
    double plot_seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto built = build_plot_document(kDocument, source());
        if (!built) {
            state.SkipWithError(built.message().c_str());
            return;
        }
        std::string svg = plot_to_svg(*built);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
        plot_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    plot_seconds /= static_cast<double>(state.iterations());
    double floor = floor_seconds();
    for (int i = 0; i < 2; ++i) floor = std::min(floor, floor_seconds());
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["floor_ratio"] = plot_seconds / floor;
    state.counters["KB"] = static_cast<double>(bytes) / 1e3;
}

void BM_StatPlotsFloor(benchmark::State& state) {
    (void)source();
    for (auto _ : state) benchmark::DoNotOptimize(floor_seconds());
}

DataFrame smooth_points() {
    std::vector<double> x(20000), y(20000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>((i * 7919) % 20000) * 0.01;
        y[i] = std::sin(x[i]) + 0.1 * std::cos(static_cast<double>(i) * 1.7);
    }
    DataFrame f;
    f.insert("x", number_column(std::move(x)));
    f.insert("y", number_column(std::move(y)));
    return f;
}

void smooth_bench(benchmark::State& state, std::optional<double> span) {
    const DataFrame points = smooth_points();
    stat::Smooth spec;
    spec.loess_span = span;
    for (auto _ : state) {
        DataFrame fit = stat::apply(spec, points);
        benchmark::DoNotOptimize(fit.row_count);
    }
}

void BM_LoessSmooth20k(benchmark::State& state) { smooth_bench(state, 0.75); }
void BM_LinearSmooth20k(benchmark::State& state) { smooth_bench(state, std::nullopt); }

BENCHMARK(BM_StatPlots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StatPlotsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoessSmooth20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LinearSmooth20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
