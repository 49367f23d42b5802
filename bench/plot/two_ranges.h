// The points layer over two 1M-row ranges that the layer benchmarks share:
// its data (numbers for A, date texts for B), plot, panel and style, the
// user's path from cells to primitives, and the bare loop of 2M cell reads
// that the figures are set against.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fmt/format.h"
#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/scale/panel_frame.h"
#include "plotdsl/stats/stat_apply.h"
#include "plotdsl/style/plot_style.h"

namespace bench_plot {

inline constexpr std::uint64_t kTwoRangesRows = 1000000;

template <class F>
double seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Row i's number in A and date text in B.
inline double two_ranges_number(std::uint64_t i) { return static_cast<double>(i % 997) * 1.25; }
inline std::string two_ranges_date(std::uint64_t i) {
    const std::uint64_t day = i % 3650;
    return fmt::format("{:04}-{:02}-{:02}", 2010 + day / 365, 1 + (day / 28) % 12, 1 + day % 28);
}

struct TwoRangesPlot {
    plotdsl::PlotSpec spec =
        *plotdsl::plot_parse("[[layer]]\nmark = \"points\"\nx = \"A1:A1000000\"\ny = \"B1:B1000000\"\n");
    plotdsl::PanelFrame panel = [] {
        plotdsl::PanelFrame p;
        p.rect = {60, 20, 500, 340};
        p.x_min = -10;
        p.x_max = 1260;
        p.y_min = 14600;
        p.y_max = 18300;
        return p;
    }();
    plotdsl::PlotStyle style;

    const plotdsl::LayerSpec& layer() const { return spec.layers.front(); }
    // The layer's frame as the plot builds it: merged mappings, the ranges
    // read, the identity stat.
    plotdsl::DataFrame frame(const plotdsl::DataSource& source) const {
        return plotdsl::layer_data(spec, layer(), source);
    }
};

// The rows drawn: a large layer is drawn as marker rows.
inline std::size_t drawn_rows(const std::vector<plotdsl::Primitive>& out) {
    std::size_t drawn = 0;
    for (const plotdsl::Primitive& p : out) drawn += plotdsl::data_mark_count(p);
    return drawn;
}

// A and B of every row read through `source`.
inline void read_every_cell(const plotdsl::DataSource& source) {
    for (std::uint64_t row = 0; row < kTwoRangesRows; ++row) {
        for (std::uint64_t col = 0; col < 2; ++col) {
            plotdsl::PlotCell cell = source.cell_value(std::nullopt, row, col);
            benchmark::DoNotOptimize(cell);
        }
    }
}

}  // namespace bench_plot
