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

#include "fmt/format.h"
#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/builder/range_column.h"
#include "plotdsl/marks/points.h"
#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/stats/stat_apply.h"

namespace {

using namespace plotdsl;

constexpr std::uint64_t kRows = 1000000;

template <class F>
double seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Column A holds numbers, column B date texts; every other cell is empty.
class TwoColumns : public DataSource {
public:
    TwoColumns() {
        numbers_.reserve(kRows);
        dates_.reserve(kRows);
        for (std::uint64_t i = 0; i < kRows; ++i) {
            numbers_.push_back(static_cast<double>(i % 997) * 1.25);
            const std::uint64_t day = i % 3650;
            dates_.push_back(fmt::format("{:04}-{:02}-{:02}", 2010 + day / 365, 1 + (day / 28) % 12, 1 + day % 28));
        }
    }
    PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) const override {
        if (row >= kRows) return {};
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
    const PlotSpec spec = *plot_parse("[[layer]]\nmark = \"points\"\nx = \"A1:A1000000\"\ny = \"B1:B1000000\"\n");
    const LayerSpec& layer = spec.layers.front();
    PanelFrame panel;
    panel.rect = {60, 20, 500, 340};
    panel.x_min = -10;
    panel.x_max = 1260;
    panel.y_min = 14600;
    panel.y_max = 18300;
    const PlotStyle style;

    double total = 0, frame_s = 0, layers_s = 0, points_s = 0, bare = 0;
    std::size_t drawn = 0, copies = 0;
    for (auto _ : state) {
        DataFrame data;
        std::vector<Primitive> out;
        const double s = seconds_for([&] {
            const double f = seconds_for([&] {
                data = stat::apply(layer.stat, build_layer_frame(merge_layer_aes(spec.aes, layer.aes), source,
                                                                 layer.header));
            });
            frame_s += f;
            layers_s += seconds_for([&] {
                out = layers_build(layer, data, panel, style, 0, nullptr, plot_x_by_row(spec.layers));
            });
        });
        state.SetIterationTime(s);
        total += s;
        drawn = 0;
        for (const Primitive& p : out) drawn += data_mark_count(p);
        copies += encode_layer_positions(layer.mark, data, plot_x_by_row(spec.layers)) ? 1 : 0;
        points_s += seconds_for([&] {
            auto direct = mark::points::build(mark::points::read_params(layer, resolve_layer_style(layer, style, 0)),
                                              data, panel, 0, layer.tooltip, layer.hover);
            benchmark::DoNotOptimize(direct);
        });
        bare += seconds_for([&] {
            for (std::uint64_t row = 0; row < kRows; ++row) {
                for (std::uint64_t col = 0; col < 2; ++col) {
                    PlotCell cell = source.cell_value(std::nullopt, row, col);
                    benchmark::DoNotOptimize(cell);
                }
            }
        });
    }
    if (drawn != kRows) state.SkipWithError("not every row was drawn");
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
