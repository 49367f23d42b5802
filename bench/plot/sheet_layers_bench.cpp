// A points layer over two 1M-row ranges of a sheet whose cells were typed
// through the sheet API: numbers in A, texts that read as dates in B. The
// plot reads the sheet as the application's plot renderer does, through
// datatable::render::plot_cell_source, where each cell comes back as its
// text and is parsed again. BM_SheetLayerFromRanges1M runs the user's path
// (build_layer_frame, the identity stat, layers_build) and, in the same
// run, two bare loops over the same 2M cells: one through the plot's cell
// reader (`source_bare_ms`) and one over the in-memory numbers and date
// texts the sheet was typed from (`bare_ms`, the peer of the ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/queue_host.h"
#include "datatable/data_table.h"
#include "datatable/render/plot_cell_source.h"
#include "fmt/format.h"
#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/stats/stat_apply.h"

namespace {

using namespace plotdsl;

constexpr std::uint64_t kSheetRows = 1000000;

template <class F>
double sheet_seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The sheet's cells as the application's plot renderer reads them.
class SheetCells final : public DataSource {
public:
    explicit SheetCells(const datatable::DataTable& sheet) : cells_(datatable::render::plot_cell_source(sheet)) {}
    PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) const override {
        const datatable::render::CellDatum d = cells_->cell_datum(sheet, row, col);
        if (const double* n = std::get_if<double>(&d.data)) return PlotCell(*n);
        if (const std::string* t = std::get_if<std::string>(&d.data)) return PlotCell(*t);
        if (const bool* b = std::get_if<bool>(&d.data)) return PlotCell(*b);
        return {};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view>, std::uint64_t, std::uint64_t) const override {
        return std::nullopt;
    }

private:
    std::shared_ptr<const datatable::render::PlotCellSource> cells_;
};

struct TypedSheet {
    std::shared_ptr<bench_support::WorkQueue> q = std::make_shared<bench_support::WorkQueue>();
    datatable::DataTable sheet{std::make_unique<bench_support::QueueHost>(q)};
    std::vector<double> numbers;
    std::vector<std::string> dates;

    TypedSheet() {
        numbers.reserve(kSheetRows);
        dates.reserve(kSheetRows);
        for (std::uint64_t i = 0; i < kSheetRows; ++i) {
            numbers.push_back(static_cast<double>(i % 997) * 1.25);
            const std::uint64_t day = i % 3650;
            dates.push_back(fmt::format("{:04}-{:02}-{:02}", 2010 + day / 365, 1 + (day / 28) % 12, 1 + day % 28));
            sheet.set_cell_text(i, 0, fmt::format("{}", numbers.back()));
            sheet.set_cell_text(i, 1, dates.back());
        }
        bench_support::drain(*q, sheet);
    }
};

void BM_SheetLayerFromRanges1M(benchmark::State& state) {
    const TypedSheet typed;
    const SheetCells source(typed.sheet);
    const PlotSpec spec = *plot_parse("[[layer]]\nmark = \"points\"\nx = \"A1:A1000000\"\ny = \"B1:B1000000\"\n");
    const LayerSpec& layer = spec.layers.front();
    PanelFrame panel;
    panel.rect = {60, 20, 500, 340};
    panel.x_min = -10;
    panel.x_max = 1260;
    panel.y_min = 14600;
    panel.y_max = 18300;
    const PlotStyle style;

    double total = 0, frame_s = 0, source_bare = 0, bare = 0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        DataFrame data;
        std::vector<Primitive> out;
        const double s = sheet_seconds_for([&] {
            frame_s += sheet_seconds_for([&] {
                data = stat::apply(layer.stat, build_layer_frame(merge_layer_aes(spec.aes, layer.aes), source,
                                                                 layer.header));
            });
            out = layers_build(layer, data, panel, style, 0, nullptr, plot_x_by_row(spec.layers));
        });
        state.SetIterationTime(s);
        total += s;
        drawn = 0;
        for (const Primitive& p : out) drawn += data_mark_count(p);
        source_bare += sheet_seconds_for([&] {
            for (std::uint64_t row = 0; row < kSheetRows; ++row) {
                for (std::uint64_t col = 0; col < 2; ++col) {
                    PlotCell cell = source.cell_value(std::nullopt, row, col);
                    benchmark::DoNotOptimize(cell);
                }
            }
        });
        bare += sheet_seconds_for([&] {
            for (std::uint64_t row = 0; row < kSheetRows; ++row) {
                PlotCell number(typed.numbers[row]);
                PlotCell date(typed.dates[row]);
                benchmark::DoNotOptimize(number);
                benchmark::DoNotOptimize(date);
            }
        });
    }
    if (drawn != kSheetRows) state.SkipWithError("not every row was drawn");
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = total * 1e3 / n;
    state.counters["frame_ms"] = frame_s * 1e3 / n;
    state.counters["source_bare_ms"] = source_bare * 1e3 / n;
    state.counters["bare_ms"] = bare * 1e3 / n;
    state.counters["ratio_vs_bare"] = total / bare;
    state.counters["ratio_vs_source_bare"] = total / source_bare;
}
BENCHMARK(BM_SheetLayerFromRanges1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
