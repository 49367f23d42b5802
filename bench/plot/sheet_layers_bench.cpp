// A points layer over two 1M-row ranges of a sheet whose cells were typed
// through the sheet API: numbers in A, texts that read as dates in B. The
// plot reads the sheet as the application's plot renderer does, through
// datatable::render::plot_cell_source, where each cell comes back as its
// text and is parsed again. BM_SheetLayerFromRanges1M runs the user's path
// (build_layer_frame, the identity stat, layers_build) and, in the same
// run, two bare loops over the same 2M cells: one through the plot's cell
// reader (`source_bare_ms`) and one over the in-memory numbers and date
// texts the sheet was typed from (`bare_ms`, the peer of the ratio).
// BM_SheetLayerFromRanges1MWithGaps does the same over columns with blanks
// and missing-value texts among the values.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/queue_host.h"
#include "datatable/data_table.h"
#include "datatable/render/plot_cell_source.h"
#include "datatable/render/plot_cells.h"
#include "bench/plot/two_ranges.h"
#include "fmt/format.h"
#include "plotdsl/builder/layers.h"

namespace {

using namespace plotdsl;
using bench_plot::kTwoRangesRows;
using bench_plot::seconds_for;

// The sheet's cells as the application's plot renderer reads them.
class SheetCells final : public DataSource {
public:
    explicit SheetCells(const datatable::DataTable& sheet) : cells_(datatable::render::plot_cell_source(sheet)) {}
    PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) const override {
        return datatable::render::to_plot_cell(cells_->cell_datum(sheet, row, col));
    }
    std::optional<std::uint64_t> read_cells(std::optional<std::string_view> sheet, std::uint64_t first_row,
                                            std::uint64_t last_row, std::uint64_t first_col, std::uint64_t last_col,
                                            PlotCellSink& out) const override {
        return datatable::render::read_plot_cells(*cells_, sheet, first_row, last_row, first_col, last_col, out);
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
        numbers.reserve(kTwoRangesRows);
        dates.reserve(kTwoRangesRows);
        for (std::uint64_t i = 0; i < kTwoRangesRows; ++i) {
            numbers.push_back(bench_plot::two_ranges_number(i));
            dates.push_back(bench_plot::two_ranges_date(i));
            sheet.set_cell_text(i, 0, fmt::format("{}", numbers.back()));
            sheet.set_cell_text(i, 1, dates.back());
        }
        bench_support::drain(*q, sheet);
    }
};

// The same two columns with gaps: every 50th cell of A and every 70th of B
// left blank, every 1000th of A typed "n/a" and every 2000th of B "NA"
// (texts that plot as missing). `a` and `b` hold what was typed, a blank as
// Empty, for the bare loop.
struct MixedSheet {
    std::shared_ptr<bench_support::WorkQueue> q = std::make_shared<bench_support::WorkQueue>();
    datatable::DataTable sheet{std::make_unique<bench_support::QueueHost>(q)};
    std::vector<PlotCell> a;
    std::vector<PlotCell> b;

    MixedSheet() {
        a.reserve(kTwoRangesRows);
        b.reserve(kTwoRangesRows);
        for (std::uint64_t i = 0; i < kTwoRangesRows; ++i) {
            if (i % 50 == 7) {
                a.emplace_back();
            } else if (i % 1000 == 3) {
                a.emplace_back("n/a");
                sheet.set_cell_text(i, 0, "n/a");
            } else {
                a.emplace_back(bench_plot::two_ranges_number(i));
                sheet.set_cell_text(i, 0, fmt::format("{}", bench_plot::two_ranges_number(i)));
            }
            if (i % 70 == 11) {
                b.emplace_back();
            } else if (i % 2000 == 5) {
                b.emplace_back("NA");
                sheet.set_cell_text(i, 1, "NA");
            } else {
                b.emplace_back(bench_plot::two_ranges_date(i));
                sheet.set_cell_text(i, 1, bench_plot::two_ranges_date(i));
            }
        }
        bench_support::drain(*q, sheet);
    }
};

// The user's path over the sheet and, in the same run, the bare loops:
// `bare_row(row)` makes row's two cells from what was typed. Sets the
// counters and gives the rows drawn in the last iteration.
template <class BareRow>
std::size_t run_sheet_layer(benchmark::State& state, const DataSource& source, BareRow&& bare_row) {
    const bench_plot::TwoRangesPlot plot;
    const LayerSpec& layer = plot.layer();

    double total = 0, frame_s = 0, source_bare = 0, bare = 0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        DataFrame data;
        std::vector<Primitive> out;
        const double s = seconds_for([&] {
            frame_s += seconds_for([&] { data = plot.frame(source); });
            out = layers_build(layer, data, plot.panel, plot.style, 0, nullptr, plot_x_by_row(plot.spec.layers));
        });
        state.SetIterationTime(s);
        total += s;
        drawn = bench_plot::drawn_rows(out);
        source_bare += seconds_for([&] { bench_plot::read_every_cell(source); });
        bare += seconds_for([&] {
            for (std::uint64_t row = 0; row < kTwoRangesRows; ++row) bare_row(row);
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = total * 1e3 / n;
    state.counters["frame_ms"] = frame_s * 1e3 / n;
    state.counters["source_bare_ms"] = source_bare * 1e3 / n;
    state.counters["bare_ms"] = bare * 1e3 / n;
    state.counters["ratio_vs_bare"] = total / bare;
    state.counters["ratio_vs_source_bare"] = total / source_bare;
    return drawn;
}

void BM_SheetLayerFromRanges1M(benchmark::State& state) {
    const TypedSheet typed;
    const std::size_t drawn = run_sheet_layer(state, SheetCells(typed.sheet), [&](std::uint64_t row) {
        PlotCell number(typed.numbers[row]);
        PlotCell date(typed.dates[row]);
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(date);
    });
    if (drawn != kTwoRangesRows) state.SkipWithError("not every row was drawn");
}
BENCHMARK(BM_SheetLayerFromRanges1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The sheet with blanks and missing-value texts in both columns: the same
// path and peers; `rows_drawn` counts the rows with both values.
void BM_SheetLayerFromRanges1MWithGaps(benchmark::State& state) {
    const MixedSheet typed;
    const std::size_t drawn = run_sheet_layer(state, SheetCells(typed.sheet), [&](std::uint64_t row) {
        PlotCell number = typed.a[row];
        PlotCell date = typed.b[row];
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(date);
    });
    if (drawn == 0 || drawn >= kTwoRangesRows) state.SkipWithError("the gaps were drawn or nothing was");
    state.counters["rows_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_SheetLayerFromRanges1MWithGaps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
