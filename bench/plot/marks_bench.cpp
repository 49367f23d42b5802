// Panel domains and the points mark on a million rows. BM_ComputeDomains
// takes the padded domains of one layer (0: points; 1: bars with a text x;
// 2: a violin of 20 groups) and, in the same run, a std::minmax_element scan
// of the same columns, the floor of any domain pass; the figure is the ratio.
// BM_PointsBuild1M builds the points mark on a 600 x 400 panel against a
// bare loop that maps each row and wraps one circle in a group (target at
// most 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "plotdsl/builder/scale_engine.h"
#include "plotdsl/marks/points.h"
#include "plotdsl/parse/toml_parser.h"

namespace {

using namespace plotdsl;

// Both benchmarks time their subject with seconds_for, report that through SetIterationTime, and
// then time the baseline in the same iteration, so the baseline shows only in the counters.
// Numeric columns come from uniform with fixed seeds, and the input frames are built before the
// loop. domain_case keeps its frames for the whole process, while the points benchmark makes its
// own. The totals over the iterations become milliseconds per iteration and one ratio.
constexpr std::size_t kRows = 1000000;

template <class F>
double seconds_for(F&& f) {
    // The clock is read around the whole call, so destroying the callable's locals is timed too.
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The same seed, size and range give the same column again; equal ranges need different seeds, or
// two columns would match row for row.
std::vector<double> uniform(std::size_t n, double lo, double hi, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

struct Case {
    PlotSpec spec;
    std::vector<DataFrame> data;
};

// The first call builds all four cases, a million rows each, so a caller must fetch its case
// before timing starts. The index has to be 0 to 3, in the order of the pushes below.
const Case& domain_case(int which) {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        const char* marks[] = {"points", "bars", "violin"};
        for (int k = 0; k < 3; ++k) {
            Case c;
            c.spec = *plot_parse(std::string("[[layer]]\nmark = \"") + marks[k] + "\"\n");
            DataFrame f;
            if (k == 0) {
                f.insert("x", number_column(uniform(kRows, 0, 1000, 1)));
            } else {
                DataColumn::Texts x(kRows);
                for (std::size_t i = 0; i < kRows; ++i) {
                    // Bars get a million distinct texts; the violin gets 20 repeated ones, so rows
                    // 3 and 23 both read "group 3" and each group has 50,000 rows.
                    x[i] = k == 1 ? "item " + std::to_string(i) : "group " + std::to_string(i % 20);
                }
                f.insert("x", text_column(std::move(x)));
            }
            f.insert("y", number_column(uniform(kRows, -50, 50, 2)));
            c.data.push_back(std::move(f));
            out.push_back(std::move(c));
        }
        // Points on two log axes: the padding reaches below zero on x.
        Case logs;
        logs.spec = *plot_parse("[[layer]]\nmark = \"points\"\n[scale_x_log10]\n[scale_y_log10]\n");
        DataFrame f;
        f.insert("x", number_column(uniform(kRows, 0, 1000, 1)));
        f.insert("y", number_column(uniform(kRows, 1, 100, 2)));
        logs.data.push_back(std::move(f));
        out.push_back(std::move(logs));
        return out;
    }();
    return cases[static_cast<std::size_t>(which)];
}

// The floor: one minmax pass over every column the layer has.
void scan_columns(const DataFrame& f) {
    for (const auto& [name, column] : f.columns) {
        if (const auto* n = column.numbers()) {
            benchmark::DoNotOptimize(std::minmax_element(n->begin(), n->end()));
        } else if (const auto* t = column.texts()) {
            // Texts compare character by character, so "item 10" sorts before "item 9"; the
            // extremes are thrown away and only the cost of finding them counts.
            benchmark::DoNotOptimize(std::minmax_element(t->begin(), t->end()));
        }
    }
}

void BM_ComputeDomains(benchmark::State& state) {
    const Case& c = domain_case(static_cast<int>(state.range(0)));
    double engine = 0, scan = 0;
    for (auto _ : state) {
        const double s = seconds_for([&] {
            ScaleDomains d = scale_engine::compute_domains(c.spec, c.data);
            benchmark::DoNotOptimize(d);
        });
        state.SetIterationTime(s);
        engine += s;
        scan += seconds_for([&] { scan_columns(c.data[0]); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = engine * 1e3 / n;
    state.counters["minmax_ms"] = scan * 1e3 / n;
    // This divides the sums, so the iteration count cancels: totals of 30 ms and 20 ms give 1.5.
    state.counters["ratio_vs_minmax"] = engine / scan;
}
BENCHMARK(BM_ComputeDomains)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PointsBuild1M(benchmark::State& state) {
    const DataFrame data = [] {
        DataFrame f;
        f.insert("x", number_column(uniform(kRows, 0, 100, 3)));
        f.insert("y", number_column(uniform(kRows, 0, 100, 4)));
        return f;
    }();
    PanelFrame panel;
    panel.rect = {60, 20, 500, 340};
    // The limits lie five units beyond the 0 to 100 data on each side, so no row falls outside the
    // panel.
    panel.x_min = panel.y_min = -5;
    panel.x_max = panel.y_max = 105;
    PointsParams params;
    params.fill = "#0072b2";
    params.stroke = "none";
    params.alpha = 0.7f;
    const std::vector<double>& xs = *data.find("x")->numbers();
    const std::vector<double>& ys = *data.find("y")->numbers();

    double mark = 0, bare = 0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        const double s = seconds_for([&] {
            auto out = mark::points::build(params, data, panel, 0, std::nullopt, std::nullopt);
            // Reset in each iteration because the loop below adds to it. One primitive can stand
            // for many rows, so data_mark_count is summed instead of taking out.size(); the
            // summing is inside the timed span.
            drawn = 0;
            for (const Primitive& p : out) drawn += data_mark_count(p);
            benchmark::DoNotOptimize(out);
        });
        state.SetIterationTime(s);
        mark += s;
        bare += seconds_for([&] {
            std::vector<Primitive> out;
            // Reserving up front keeps vector growth out of the baseline.
            out.reserve(xs.size());
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const PlotPoint p = panel.map(xs[i], ys[i]);
                prim::Group g;
                g.children.push_back(prim::Circle{.cx = p.x, .cy = p.y, .r = params.size, .fill = params.fill,
                                                  .opacity = params.alpha});
                g.role = DataRowRole{};
                g.row_index = i;
                g.hover_serial = next_element_id();
                out.push_back(std::move(g));
            }
            benchmark::DoNotOptimize(out);
        });
    }
    // This sees the last iteration's count. With fewer rows drawn than the bare loop handles, the
    // ratio would compare unlike work.
    if (drawn != kRows) state.SkipWithError("not every point was drawn");
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = mark * 1e3 / n;
    state.counters["bare_ms"] = bare * 1e3 / n;
    state.counters["ratio_vs_bare"] = mark / bare;
}
BENCHMARK(BM_PointsBuild1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
