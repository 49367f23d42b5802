/*
 * Draws a sheet's embedded plots and keeps one entry per plot id in the sheet's render cache.
 * SheetPlotData hands the sheet's cells to the plot builder, and render_embedded_plot turns the
 * built plot into SVG, then into a decoded picture. refresh_embedded_plots runs it for the whole
 * plot list, while chart_svg runs it only when no SVG is cached.
 */
#include "src/plot_render.h"

#include <algorithm>
#include <cmath>

#include "datatable/render/plot_cell_source.h"
#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"

namespace vantorix {

namespace {

// The sheet's cells as the plot builder reads them.
class SheetPlotData final : public plotdsl::DataSource {
public:
    explicit SheetPlotData(const DataTable& sheet) : cells_(datatable::render::plot_cell_source(sheet)) {}
    // A datum that is neither number, text nor boolean becomes a default PlotCell.
    plotdsl::PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                                 std::uint64_t col) const override {
        const datatable::render::CellDatum d = cells_->cell_datum(sheet, row, col);
        if (const double* n = std::get_if<double>(&d.data)) return plotdsl::PlotCell(*n);
        if (const std::string* t = std::get_if<std::string>(&d.data)) return plotdsl::PlotCell(*t);
        if (const bool* b = std::get_if<bool>(&d.data)) return plotdsl::PlotCell(*b);
        return {};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        if (cells_->cell_datum(sheet, row, col).is_empty()) return std::nullopt;
        return cells_->cell_display_text(sheet, row, col);
    }

private:
    std::shared_ptr<const datatable::render::PlotCellSource> cells_;
};

// The negated test also turns NaN into 0. The cap keeps the result within uint32_t: 2.5 gives 3,
// 0.4 gives 0, and 5e9 gives 4000000000.
uint32_t pixels(float size) {
    if (!(size > 0)) return 0;
    if (size >= 4.0e9f) return 4'000'000'000u;
    return static_cast<uint32_t>(std::lround(size));
}

}  // namespace

std::optional<std::string> render_embedded_plot(DataTable& sheet, uint64_t plot_id) {
    const datatable::EmbeddedPlot* plot = sheet.plots.find(plot_id);
    if (!plot) return std::nullopt;
    datatable::PlotRender entry;
    entry.width = pixels(plot->width);
    entry.height = pixels(plot->height);
    SheetPlotData data(sheet);
    platform::Result<plotdsl::BuiltPlot> built = plotdsl::build_plot_document(plot->source, data);
    if (built) {
        // The SVG is stored before rasterising, so a plot whose picture fails keeps its SVG beside
        // the error. The raster is at least 1 by 1, though the entry may record a size of 0.
        entry.svg = plotdsl::plot_to_svg(*built);
        const plotdsl::RasterResult raster =
            plotdsl::svg_rasterize(*entry.svg, std::max<uint32_t>(entry.width, 1), std::max<uint32_t>(entry.height, 1));
        if (const auto* png = std::get_if<plotdsl::raster::Png>(&raster)) {
            auto picture = ui::Image::decode(
                std::string_view(reinterpret_cast<const char*>(png->bytes.data()), png->bytes.size()));
            if (picture) entry.picture = std::move(*picture);
        } else {
            entry.error = "the plot's picture could not be drawn";
        }
    } else {
        entry.error = built.message();
    }
    // Copied out first, because the next line moves the entry into the cache.
    std::optional<std::string> error = entry.error;
    sheet.plots.render_cache[plot_id] = std::move(entry);
    return error;
}

void refresh_embedded_plots(DataTable& sheet) {
    // Clearing first also drops entries of plots that are no longer in the list.
    sheet.plots.render_cache.clear();
    ++sheet.plots.refresh_count;
    for (size_t i = 0; i < sheet.plots.list.size(); ++i) (void)render_embedded_plot(sheet, sheet.plots.list[i].id);
}

std::optional<std::string> chart_svg(DataTable& sheet, uint64_t plot_id) {
    if (!sheet.plots.find(plot_id)) return std::nullopt;
    auto cached = sheet.plots.render_cache.find(plot_id);
    // An entry without an SVG, as a failed build leaves, does not count as a hit, so such a plot
    // is built again at every call.
    if (cached != sheet.plots.render_cache.end() && cached->second.svg) return cached->second.svg;
    (void)render_embedded_plot(sheet, plot_id);
    cached = sheet.plots.render_cache.find(plot_id);
    if (cached == sheet.plots.render_cache.end()) return std::nullopt;
    return cached->second.svg;
}

}  // namespace vantorix
