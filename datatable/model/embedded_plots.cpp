#include "datatable/model/embedded_plots.h"

#include <algorithm>
#include <atomic>

namespace datatable {

namespace {
// Process-wide, so ids stay unique across the windows' sheets.
std::atomic<uint64_t> g_next_plot_id{1};
}  // namespace

EmbeddedPlot* SheetPlots::find(uint64_t id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const EmbeddedPlot& p) { return p.id == id; });
    return it == list.end() ? nullptr : &*it;
}

const EmbeddedPlot* SheetPlots::find(uint64_t id) const { return const_cast<SheetPlots*>(this)->find(id); }

uint64_t next_plot_id() { return g_next_plot_id.fetch_add(1, std::memory_order_relaxed); }

void raise_plot_id_counter(uint64_t largest_loaded) {
    const uint64_t wanted = largest_loaded + 1;
    uint64_t current = g_next_plot_id.load(std::memory_order_relaxed);
    while (current < wanted && !g_next_plot_id.compare_exchange_weak(current, wanted, std::memory_order_relaxed)) {
    }
}

}  // namespace datatable

#include <cmath>

#include "datatable/data_table.h"

namespace datatable {

namespace {

constexpr float kNewPlotWidth = 600;
constexpr float kNewPlotHeight = 400;
// The space left between a new plot and the one above it.
constexpr float kPlotGap = 20;
// A column without an entry in col_widths is this wide.
constexpr float kUnlistedColWidth = 80;

float column_left(const DataTable& sheet, uint64_t col) {
    float x = 0;
    for (uint64_t c = 0; c < col; ++c)
        x += c < sheet.view.col_widths.size() ? sheet.view.col_widths[c] : kUnlistedColWidth;
    return x;
}

float row_top(const DataTable& sheet, uint64_t row) {
    if (sheet.view.row_heights.empty()) return static_cast<float>(row) * sheet.view.row_height;
    double y = 0;
    for (uint64_t r = 0; r < row; ++r) {
        auto it = sheet.view.row_heights.find(r);
        y += it == sheet.view.row_heights.end() ? sheet.view.row_height : it->second;
    }
    return static_cast<float>(y);
}

}  // namespace

PlotOrigin plot_origin(const DataTable& sheet, const EmbeddedPlot& plot) {
    return {column_left(sheet, plot.anchor_col) + plot.offset_x, row_top(sheet, plot.anchor_row) + plot.offset_y};
}

PlotPlacement default_plot_rect(const DataTable& sheet) {
    // Right of the used range, one blank column after it, from the top; a
    // place another plot covers moves the new one below that plot.
    const uint64_t used_cols = sheet.extent_info().columns;
    const float x = column_left(sheet, used_cols == 0 ? 0 : used_cols + 1);
    float y = 0;
    const auto overlaps = [&](const EmbeddedPlot& p) {
        const PlotOrigin o = plot_origin(sheet, p);
        return o.x < x + kNewPlotWidth && x < o.x + p.width && o.y < y + kNewPlotHeight && y < o.y + p.height;
    };
    for (size_t step = 0; step <= sheet.plots.list.size(); ++step) {
        const auto covering = std::find_if(sheet.plots.list.begin(), sheet.plots.list.end(), overlaps);
        if (covering == sheet.plots.list.end()) break;
        y = plot_origin(sheet, *covering).y + covering->height + kPlotGap;
    }
    std::vector<float> widths = sheet.view.col_widths;
    // Past the listed columns the cell finder keeps the last one; extend the
    // list so that a plot right of them still lands in its own column.
    while (column_left(sheet, widths.size()) <= x + kUnlistedColWidth) widths.push_back(kUnlistedColWidth);
    const CellAtPoint cell = cell_at_point(widths, sheet.view.row_heights, x, y, sheet.view.row_height);
    return {cell.row, cell.col, cell.x_offset, cell.y_offset};
}

}  // namespace datatable
