// One keystroke in the plot source editor: BM_SourceKeystroke inserts a
// character into a 1,000-line plot source of 60 layers and does what the
// editor's change handling does with no debounce: the tolerant read at the
// cursor, the decorations (diagnostics, colour marks, hints, folds), a
// commit into a stand-in for the open plot and the builder rebuild. Its
// budget_ratio is the time against the 8 ms keystroke budget; the step_*
// counters give each step's share of one keystroke in microseconds.
// BM_PlotCompletion answers a completion request inside a layer of that
// text (µs per request).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "plotdsl/lsp/plot_completion.h"
#include "plotdsl/lsp/source_analysis.h"
#include "plotdsl/parse/plot_state.h"
#include "plotdsl/parse/tolerant_reader.h"

namespace {

using namespace plotdsl;
using Clock = std::chrono::steady_clock;

// 60 layers of 16 lines and a 40-line head: 1,000 lines.
std::string thousand_line_plot() {
    std::string text = "[plot]\ntitle = \"Quarterly results\"\nx_label = \"Month\"\ny_label = \"Revenue\"\n";
    text += "width = 900\nheight = 500\nbackground = \"#ffffff\"\n\n[aes]\nx = \"'Sales data'!A2:A5000\"\n\n";
    for (int i = 0; i < 26; ++i) text += "# note " + std::to_string(i) + "\n";
    text += "[scale.x]\nmin = 0\nmax = 12\n";
    const char* marks[] = {"points", "line", "bars", "area", "smooth", "histogram"};
    for (int i = 0; i < 60; ++i) {
        const std::string col(1, static_cast<char>('B' + i % 20));
        text += "[[layer]]\ntype = \"" + std::string(marks[i % 6]) + "\"\n";
        text += "y = \"'Sales data'!" + col + "2:" + col + "5000\"\nfill = \"#336699\"\nstroke = \"steelblue\"\n";
        text += "alpha = 0.8\nlinewidth = 1.5\nwidth = 0.7\nsize = 3\ntooltip = \"{x}: {y}\"\nhover_size = 6\n";
        text += "bins = 20\nse = true\nlevel = 0.9\n[layer.aes]\nlabel = \"'Sales data'!A2:A5000\"\n";
    }
    return text;
}

struct OpenPlot {
    std::string source;
};

double to_us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_SourceKeystroke(benchmark::State& state) {
    std::string text = thousand_line_plot();
    // Typing at the end of the 30th layer's tooltip value.
    const std::size_t at = text.find("{y}", text.size() / 2) + 3;
    PlotState builder = PlotState::from_toml(text);
    OpenPlot plot;
    double parse_us = 0, decorate_us = 0, commit_us = 0, rebuild_us = 0;
    bool toggle = false;
    for (auto _ : state) {
        // One inserted character (removed again every second round so the
        // text stays the same size).
        if ((toggle = !toggle)) text.insert(at, "x");
        else text.erase(at, 1);
        const std::size_t cursor = toggle ? at + 1 : at;
        auto t0 = Clock::now();
        CursorParseResult parse = plot_parse_at_cursor(text, cursor);
        auto t1 = Clock::now();
        lsp::SourceDecorations decorations = lsp::source_decorations(text, parse.diagnostics);
        auto t2 = Clock::now();
        plot.source = text;
        auto t3 = Clock::now();
        PlotState next = PlotState::from_toml(text);
        builder = std::move(next);
        auto t4 = Clock::now();
        benchmark::DoNotOptimize(decorations);
        benchmark::DoNotOptimize(builder);
        parse_us += to_us(t1 - t0);
        decorate_us += to_us(t2 - t1);
        commit_us += to_us(t3 - t2);
        rebuild_us += to_us(t4 - t3);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["step_parse_us"] = parse_us / n;
    state.counters["step_decorate_us"] = decorate_us / n;
    state.counters["step_commit_us"] = commit_us / n;
    state.counters["step_rebuild_us"] = rebuild_us / n;
    const double total_us = (parse_us + decorate_us + commit_us + rebuild_us) / n;
    state.counters["keystroke_us"] = total_us;
    state.counters["budget_ratio"] = total_us / 8000.0;
    state.counters["lines"] = 1000;
}
BENCHMARK(BM_SourceKeystroke)->Unit(benchmark::kMillisecond);

void BM_PlotCompletion(benchmark::State& state) {
    std::string text = thousand_line_plot();
    // An empty key line inside the 30th layer.
    std::size_t layer = 0;
    for (int i = 0; i < 30; ++i) layer = text.find("[[layer]]", layer + 1);
    const std::size_t line = text.find("hover_size", layer);
    text.insert(line, "\n");
    const std::vector<lsp::SheetHeaders> sheets{{"Sales data", {"Month", "Revenue", "Cost", "Units"}}};
    for (auto _ : state) {
        std::vector<lsp::CompletionItem> items = lsp::plot_completions(text, line, sheets);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_PlotCompletion)->Unit(benchmark::kMicrosecond);

}  // namespace
