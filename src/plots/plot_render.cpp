#include "src/plots/plot_render.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "configs/config_global.h"
#include "configs/plot_params.h"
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

uint32_t pixels(float size) {
    if (!(size > 0)) return 0;
    if (size >= 4.0e9f) return 4'000'000'000u;
    return static_cast<uint32_t>(std::lround(size));
}

}  // namespace

PlotThemeSetting::PlotThemeSetting() { config_.plot_theme = configs::builtin_vantor_light_theme(); }

PlotThemeSetting::PlotThemeSetting(const configs::Config& config) {
    config_.plot_theme_id = config.plot_theme_id;
    config_.plot_frame_id = config.plot_frame_id;
    config_.plot_palette_id = config.plot_palette_id;
    config_.plot_typography_id = config.plot_typography_id;
    config_.custom_themes = config.custom_themes;
    config_.plot_theme = config.plot_theme;
}

const configs::ResolvedPlotTheme& PlotThemeSetting::theme_for(const datatable::EmbeddedPlot& plot) const {
    if (!plot.theme_id && !plot.frame_id && !plot.palette_id && !plot.typography_id) return config_.plot_theme;
    const std::array<std::optional<std::string>, 4> key{plot.theme_id, plot.frame_id, plot.palette_id,
                                                       plot.typography_id};
    auto it = own_.find(key);
    if (it != own_.end()) return it->second;
    // The plot's own theme replaces the setting's with its parts; its own
    // parts replace those of whichever theme it uses.
    configs::Config c = config_;
    if (plot.theme_id) {
        c.plot_theme_id = *plot.theme_id;
        c.plot_frame_id.reset();
        c.plot_palette_id.reset();
        c.plot_typography_id.reset();
    }
    if (plot.frame_id) c.plot_frame_id = plot.frame_id;
    if (plot.palette_id) c.plot_palette_id = plot.palette_id;
    if (plot.typography_id) c.plot_typography_id = plot.typography_id;
    return own_.emplace(key, c.resolve_plot_theme()).first->second;
}

std::shared_ptr<const PlotThemeSetting> plot_theme_setting(ui::App& app) {
    if (!app.has_global<configs::Config>()) return std::make_shared<const PlotThemeSetting>();
    return std::make_shared<const PlotThemeSetting>(configs::current_config(app));
}

std::optional<std::string> render_embedded_plot(DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting) {
    const datatable::EmbeddedPlot* plot = sheet.plots.find(plot_id);
    if (!plot) return std::nullopt;
    datatable::PlotRender entry;
    entry.width = pixels(plot->width);
    entry.height = pixels(plot->height);
    SheetPlotData data(sheet);
    const plotdsl::plot_theme::PlotThemeValues theme = configs::plot_theme_values(setting.theme_for(*plot));
    platform::Result<plotdsl::BuiltPlot> built = plotdsl::build_plot_document(plot->source, data, &theme);
    if (built) {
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
    std::optional<std::string> error = entry.error;
    datatable::PlotRender& cached = sheet.plots.render_cache[plot_id];
    if (error) {
        // A half-typed edit or a failed build leaves the last good picture
        // on the card, with the error over it.
        if (!entry.svg) entry.svg = std::move(cached.svg);
        if (entry.picture.empty()) entry.picture = std::move(cached.picture);
    }
    cached = std::move(entry);
    return error;
}

void refresh_embedded_plots(DataTable& sheet, const PlotThemeSetting& setting) {
    std::erase_if(sheet.plots.render_cache, [&](const auto& entry) { return !sheet.plots.find(entry.first); });
    ++sheet.plots.refresh_count;
    for (size_t i = 0; i < sheet.plots.list.size(); ++i) (void)render_embedded_plot(sheet, sheet.plots.list[i].id, setting);
}

std::function<void(DataTable&)> embedded_plot_refresh(std::shared_ptr<const PlotThemeSetting> setting) {
    return [setting = std::move(setting)](DataTable& sheet) { refresh_embedded_plots(sheet, *setting); };
}

std::optional<std::string> chart_svg(DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting) {
    if (!sheet.plots.find(plot_id)) return std::nullopt;
    auto cached = sheet.plots.render_cache.find(plot_id);
    if (cached != sheet.plots.render_cache.end() && cached->second.svg && !cached->second.error)
        return cached->second.svg;
    if (render_embedded_plot(sheet, plot_id, setting)) return std::nullopt;
    cached = sheet.plots.render_cache.find(plot_id);
    if (cached == sheet.plots.render_cache.end()) return std::nullopt;
    return cached->second.svg;
}

}  // namespace vantorix
