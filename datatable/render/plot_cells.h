// A sheet's plot cells as the plot builder's cells: the typed datum of
// PlotCellSource turned into plotdsl's PlotCell, one at a time or for a
// rectangle read in bulk. Header only: the sheet library itself does not
// link the plot library, its users do.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datatable/render/plot_cell_source.h"
#include "plotdsl/data/data_source.h"

namespace datatable::render {

// Both hold the same variant: a number, a text, a flag or nothing.
static_assert(std::is_same_v<CellDatum::Data, plotdsl::PlotCell::Storage>);

inline plotdsl::PlotCell to_plot_cell(CellDatum&& d) {
    plotdsl::PlotCell cell;
    cell.value = std::move(d.data);
    return cell;
}

// plotdsl::DataSource::read_cells over a PlotCellSource: the cells go to
// the plot's sink as they are read, without a copy between.
inline std::optional<std::uint64_t> read_plot_cells(const PlotCellSource& cells, std::optional<std::string_view> sheet,
                                                    std::uint64_t first_row, std::uint64_t last_row,
                                                    std::uint64_t first_col, std::uint64_t last_col,
                                                    plotdsl::PlotCellSink& out) {
    class Sink final : public CellDataSink {
    public:
        explicit Sink(plotdsl::PlotCellSink& out) : out_(out) {}
        void extend(std::size_t n) override { out_.extend(n); }
        void put(std::size_t i, CellDatum::Data&& data) override { out_.put(i, std::move(data)); }

    private:
        plotdsl::PlotCellSink& out_;
    };
    Sink sink(out);
    return cells.cell_data_to(sheet, first_row, last_row, first_col, last_col, sink);
}

}  // namespace datatable::render
