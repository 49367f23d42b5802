// One builder form edit on a large plot: BM_FormEdit writes a parameter of
// a plot of 20 layers and 2 secondary y axes into its PlotState, writes the
// state back as text, commits that text into a stand-in for the open plot
// and reads it into the form again, as the plot editor does on every edit
// that is not a title keystroke. BM_PlotParse parses the same text in the
// same run. The figures: the edit's time against the 8 ms keystroke budget
// (budget_ratio) and its ratio to the parse (parse_ratio, set on
// BM_FormEdit after BM_PlotParse has run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "plotdsl/parse/plot_fields.h"
#include "plotdsl/parse/plot_state.h"
#include "plotdsl/parse/toml_parser.h"

namespace {

using namespace plotdsl;

std::string large_plot() {
    std::string text = "[plot]\ntitle = \"Quarterly results\"\nx_label = \"Month\"\ny_label = \"Revenue\"\n\n";
    const char* marks[] = {"points", "line", "bars", "area", "smooth"};
    for (int i = 0; i < 20; ++i) {
        const std::string col = std::string(1, static_cast<char>('B' + i % 20));
        text += "[[layer]]\nmark = \"" + std::string(marks[i % 5]) + "\"\nx = \"'Sales data'!A2:A5000\"\n";
        text += "y = \"'Sales data'!" + col + "2:" + col + "5000\"\nfill = \"#336699\"\nalpha = 0.8\n";
        text += "stroke_width = 1.5\ntooltip = \"{x}: {y}\"\nhover_size = 6\n";
        if (i % 4 == 3) text += "y_axis = " + std::to_string(2 + (i / 4) % 2) + "\n";
        text += "\n";
    }
    text += "[scale.x]\nmin = 0\nmax = 12\nn_breaks = 6\n\n[scale.y]\nlabels_format = \",.0f\"\n\n";
    text += "[scale.y2]\nlabel = \"Cost\"\nposition = \"left\"\nmin = 0\nmax = 100\n\n";
    text += "[scale.y3]\nlabel = \"Share\"\nlabels_format = \".0%\"\n\n";
    return text;
}

struct OpenPlot {
    std::string source;
};

double g_parse_ns = 0;

void BM_PlotParse(benchmark::State& state) {
    PlotState form = PlotState::from_toml(large_plot());
    set_builder_field(form, 7, "params.stroke_width", "2.5");
    const std::string text = plot_to_toml(form);
    for (auto _ : state) {
        auto spec = plot_parse(text);
        benchmark::DoNotOptimize(spec);
    }
    const auto t0 = std::chrono::steady_clock::now();
    constexpr int kRuns = 200;
    for (int i = 0; i < kRuns; ++i) {
        auto spec = plot_parse(text);
        benchmark::DoNotOptimize(spec);
    }
    g_parse_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kRuns;
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PlotParse)->Unit(benchmark::kMicrosecond);

void BM_FormEdit(benchmark::State& state) {
    PlotState form = PlotState::from_toml(large_plot());
    if (form.layers.size() != 22 || form.y_axes.size() != 2) state.SkipWithError("unexpected form state");
    OpenPlot plot;
    int edit = 0;
    double total_ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Alternating values, so that every edit changes the text.
        set_builder_field(form, 7, "params.stroke_width", (++edit % 2) ? "2.5" : "1.5");
        std::string text = plot_to_toml(form);
        plot.source = text;
        form = PlotState::from_toml(plot.source);
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(form);
    }
    const double per_edit = total_ns / static_cast<double>(state.iterations());
    state.counters["edit_ms"] = per_edit / 1e6;
    state.counters["budget_ratio"] = per_edit / 8e6;
    if (g_parse_ns > 0) state.counters["parse_ratio"] = per_edit / g_parse_ns;
    state.counters["bytes"] = static_cast<double>(plot.source.size());
}
BENCHMARK(BM_FormEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
