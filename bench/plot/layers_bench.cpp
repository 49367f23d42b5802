// A points layer read from two 1M-row sheet ranges: numbers in A, texts that
// read as dates in B. BM_LayerFromRanges1M runs the user's path (merge the
// mappings, build_layer_frame, the identity stat, layers_build) and, in the
// same run, a bare loop of DataSource::cell_value over the same 2M cells;
// the figure is the ratio. No text axis is encoded here, so the dispatch
// borrows the frame: frame_copies counts the copies encode_layer_positions
// made (0), and layers_ms is set against mark::points::build called on the
// frame directly. A layer this large is drawn as marker rows, so the rows
// drawn are counted as data marks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/plot/two_ranges.h"
#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/builder/range_column.h"
#include "plotdsl/marks/points.h"
#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/stats/stat_apply.h"

namespace {

using namespace plotdsl;
using bench_plot::kTwoRangesRows;
using bench_plot::seconds_for;

// Column A holds numbers, column B date texts; every other cell is empty.
class TwoColumns : public DataSource {
public:
    TwoColumns() {
        numbers_.reserve(kTwoRangesRows);
        dates_.reserve(kTwoRangesRows);
        for (std::uint64_t i = 0; i < kTwoRangesRows; ++i) {
            numbers_.push_back(bench_plot::two_ranges_number(i));
            dates_.push_back(bench_plot::two_ranges_date(i));
        }
    }
    PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) const override {
        if (row >= kTwoRangesRows) return {};
        if (col == 0) return PlotCell(numbers_[row]);
        if (col == 1) return PlotCell(dates_[row]);
        return {};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view>, std::uint64_t, std::uint64_t) const override {
        return std::nullopt;
    }

private:
    std::vector<double> numbers_;
    std::vector<std::string> dates_;
};

void BM_LayerFromRanges1M(benchmark::State& state) {
    const TwoColumns source;
    const bench_plot::TwoRangesPlot plot;
    const PlotSpec& spec = plot.spec;
    const LayerSpec& layer = plot.layer();
    const PanelFrame& panel = plot.panel;
    const PlotStyle& style = plot.style;

    double total = 0, frame_s = 0, layers_s = 0, points_s = 0, bare = 0;
    std::size_t drawn = 0, copies = 0;
    for (auto _ : state) {
        DataFrame data;
        std::vector<Primitive> out;
        const double s = seconds_for([&] {
            const double f = seconds_for([&] {
                data = plot.frame(source);
            });
            frame_s += f;
            layers_s += seconds_for([&] {
                out = layers_build(layer, data, panel, style, 0, nullptr, plot_x_by_row(spec.layers));
            });
        });
        state.SetIterationTime(s);
        total += s;
        drawn = bench_plot::drawn_rows(out);
        copies += encode_layer_positions(layer.mark, data, plot_x_by_row(spec.layers)) ? 1 : 0;
        points_s += seconds_for([&] {
            auto direct = mark::points::build(mark::points::read_params(layer, resolve_layer_style(layer, style, 0)),
                                              data, panel, 0, layer.tooltip, layer.hover);
            benchmark::DoNotOptimize(direct);
        });
        bare += seconds_for([&] { bench_plot::read_every_cell(source); });
    }
    if (drawn != kTwoRangesRows) state.SkipWithError("not every row was drawn");
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = total * 1e3 / n;
    state.counters["frame_ms"] = frame_s * 1e3 / n;
    state.counters["layers_ms"] = layers_s * 1e3 / n;
    state.counters["points_build_ms"] = points_s * 1e3 / n;
    state.counters["bare_ms"] = bare * 1e3 / n;
    state.counters["ratio_vs_bare"] = total / bare;
    state.counters["frame_ratio_vs_bare"] = frame_s / bare;
    state.counters["frame_copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_LayerFromRanges1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One of the two ranges alone (0: the numbers in A, 1: the date texts in B)
// through read_range_column, to see where the frame's time goes.
void BM_ReadRangeColumn1M(benchmark::State& state) {
    const TwoColumns source;
    const DataRef range = *parse_sheet_range(state.range(0) == 0 ? "A1:A1000000" : "B1:B1000000");
    for (auto _ : state) {
        const double s = seconds_for([&] {
            RangeColumn column = read_range_column(range, source, false);
            benchmark::DoNotOptimize(column);
        });
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_ReadRangeColumn1M)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
