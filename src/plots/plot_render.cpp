/*
 * Builds embedded plots over a sheet's cells and turns them into SVG and pictures. The card path
 * resolves a theme, builds the plot, writes its SVG, rasterizes it and stores the result in the
 * sheet's render cache, with a second copy for the clipboard hook. Other paths build from a const
 * sheet and return the SVG without touching cache or box. Theme lookups are remembered inside the
 * setting object, whose configuration stays fixed after construction. Code that changes a plot's
 * source must have it rendered afterwards, since the cache does not notice the change by itself.
 */
#include "src/plots/plot_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "configs/config_global.h"
#include "configs/plot_params.h"
#include "platform/core/log.h"
#include "datatable/model/plot_records.h"
#include "datatable/render/plot_cell_source.h"
#include "datatable/render/plot_cells.h"
#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/builder/range_column.h"
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/parse/toml_parser.h"
#include "src/assistant/tool_records.h"

namespace vantorix {

namespace {

// The sheet's cells as the plot builder reads them.
class SheetPlotData final : public plotdsl::DataSource {
public:
    explicit SheetPlotData(const DataTable& sheet) : cells_(datatable::render::plot_cell_source(sheet)) {}
    plotdsl::PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                                 std::uint64_t col) const override {
        return datatable::render::to_plot_cell(cells_->cell_datum(sheet, row, col));
    }
    std::optional<std::uint64_t> read_cells(std::optional<std::string_view> sheet, std::uint64_t first_row,
                                            std::uint64_t last_row, std::uint64_t first_col, std::uint64_t last_col,
                                            plotdsl::PlotCellSink& out) const override {
        return datatable::render::read_plot_cells(*cells_, sheet, first_row, last_row, first_col, last_col, out);
    }
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        // An empty cell gives no text at all, which keeps it distinct from a cell whose display
        // text is an empty string.
        if (cells_->cell_datum(sheet, row, col).is_empty()) return std::nullopt;
        return cells_->cell_display_text(sheet, row, col);
    }

private:
    std::shared_ptr<const datatable::render::PlotCellSource> cells_;
};

// A box side in whole px: the fraction dropped.
uint32_t box_pixels(float size) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, gives 0
    // together with zero and negative sizes.
    if (!(size > 0)) return 0;
    // As a float this constant rounds up to 4294967296, so whatever passes the test is below 2^32
    // and the cast stays in range. A side of 640.9 gives 640.
    if (size >= 4294967295.0f) return UINT32_MAX;
    return static_cast<uint32_t>(size);
}

// A built canvas side in whole px: rounded, halves away from zero.
uint32_t pixels(float size) {
    // NaN, zero and negative sides give 0 here as well. A side of 640.5 gives 641, and 0.4 gives
    // 0, which the renderer lifts to 1.
    if (!(size > 0)) return 0;
    if (size >= 4.0e9f) return 4'000'000'000u;
    return static_cast<uint32_t>(std::lround(size));
}

// The grid's copy of a selected plot (Ctrl+C): the last good SVG of each
// plot with its size, kept beside the render cache. The map travels with
// the sheet's key hooks, so the hook never points back at the sheet.
struct PlotCopySource {
    struct Entry {
        uint32_t width = 0;
        uint32_t height = 0;
        std::shared_ptr<const std::string> svg;
    };
    // Held through a shared pointer because std::function copies its target: every copy of the
    // hook then sees the same map, including entries added later.
    std::shared_ptr<std::unordered_map<uint64_t, Entry>> entries = std::make_shared<std::unordered_map<uint64_t, Entry>>();

    std::optional<datatable::PlotImageSource> operator()(uint64_t id) const {
        auto it = entries->find(id);
        if (it == entries->end() || !it->second.svg) return std::nullopt;
        return datatable::PlotImageSource{it->second.width, it->second.height, *it->second.svg};
    }
};

// The sheet's copy hooks, installed on first use.
PlotCopySource& copy_source(DataTable& sheet) {
    // target() is null both for an empty hook and for one holding another type, so a different
    // image source would be replaced here. The rasterizer below is set only when none is present.
    if (!sheet.keys.plot_image_source.target<PlotCopySource>()) sheet.keys.plot_image_source = PlotCopySource{};
    if (!sheet.keys.rasterize_svg) sheet.keys.rasterize_svg = rasterize_plot_svg;
    return *sheet.keys.plot_image_source.target<PlotCopySource>();
}

}  // namespace

PlotThemeSetting::PlotThemeSetting() { config_.plot_theme = configs::builtin_vantor_light_theme(); }

// Takes over just the fields that theme resolution needs. The caches are never cleared, so a
// changed configuration calls for a new object, as plot_theme_setting makes on each call.
PlotThemeSetting::PlotThemeSetting(const configs::Config& config) {
    config_.plot_theme_id = config.plot_theme_id;
    config_.plot_frame_id = config.plot_frame_id;
    config_.plot_palette_id = config.plot_palette_id;
    config_.plot_typography_id = config.plot_typography_id;
    config_.custom_themes = config.custom_themes;
    config_.plot_theme = config.plot_theme;
}

std::optional<std::string> PlotThemeSetting::document_theme(std::string_view text) const {
    std::optional<std::string> name;
    // A text that does not parse leaves the name unset, so a half-typed plot is treated as naming
    // no theme.
    if (plotdsl::is_figure_text(text)) {
        if (auto figure = plotdsl::figure_parse(text)) name = figure->base.theme;
    } else if (auto spec = plotdsl::plot_parse(text)) {
        name = spec->theme;
    }
    // A name of the plot language's own (such as "theme_gray") leaves the
    // setting's theme in force.
    if (!name) return std::nullopt;
    auto known = known_names_.find(*name);
    if (known == known_names_.end()) {
        // The lookups stop at the first match, which leaves the user's theme file as the last
        // resort. A negative answer is remembered too, so an unknown name is not looked up again
        // by this object.
        const bool found = configs::find_by_name(config_.custom_themes.plot, *name) ||
                           configs::builtin_plot_theme_text(*name) || configs::load_user_plot_theme(*name);
        known = known_names_.emplace(*name, found).first;
    }
    if (known->second) return name;
    return std::nullopt;
}

const configs::ResolvedPlotTheme& PlotThemeSetting::theme_for(const datatable::EmbeddedPlot& given) const {
    // A plot whose text names a plot theme the configuration knows is drawn
    // with it, as if it had been chosen for the plot.
    datatable::EmbeddedPlot named;
    const datatable::EmbeddedPlot* p = &given;
    if (!given.theme_id) {
        if (std::optional<std::string> theme = document_theme(given.source)) {
            named.theme_id = std::move(theme);
            named.frame_id = given.frame_id;
            named.palette_id = given.palette_id;
            named.typography_id = given.typography_id;
            p = &named;
        }
    }
    const datatable::EmbeddedPlot& plot = *p;
    // A plot without ids of its own gets the setting's resolved theme directly, with no map entry.
    if (!plot.theme_id && !plot.frame_id && !plot.palette_id && !plot.typography_id) return config_.plot_theme;
    // Optionals keep an unset part apart from one set to an empty id. A theme taken from the text
    // is part of the key, so it shares its entry with a plot for which the same ids were chosen
    // explicitly.
    const std::array<std::optional<std::string>, 4> key{plot.theme_id, plot.frame_id, plot.palette_id,
                                                       plot.typography_id};
    auto it = own_.find(key);
    if (it != own_.end()) return it->second;
    // The plot's own theme replaces the setting's with its parts; its own
    // parts replace those of whichever theme it uses.
    configs::Config c = config_;
    // Say the setting uses theme A with palette P. A plot choosing only theme B drops P and gets B
    // alone, while a plot choosing only frame F keeps A and P and adds F.
    if (plot.theme_id) {
        c.plot_theme_id = *plot.theme_id;
        c.plot_frame_id.reset();
        c.plot_palette_id.reset();
        c.plot_typography_id.reset();
    }
    if (plot.frame_id) c.plot_frame_id = plot.frame_id;
    if (plot.palette_id) c.plot_palette_id = plot.palette_id;
    if (plot.typography_id) c.plot_typography_id = plot.typography_id;
    // The returned reference stays valid as long as the setting lives, since std::map does not
    // move its nodes when others are inserted and nothing here erases them.
    return own_.emplace(key, c.resolve_plot_theme()).first->second;
}

std::shared_ptr<const PlotThemeSetting> plot_theme_setting(ui::App& app) {
    if (!app.has_global<configs::Config>()) return std::make_shared<const PlotThemeSetting>();
    return std::make_shared<const PlotThemeSetting>(configs::current_config(app));
}

std::optional<ui::Image> rasterize_plot_svg(const std::string& svg, uint32_t width, uint32_t height) {
    // The card draws the pixels at once: no PNG is written and read back.
    const plotdsl::PixelsResult raster =
        plotdsl::svg_rasterize_pixels(svg, std::max<uint32_t>(width, 1), std::max<uint32_t>(height, 1));
    const auto* pixels = std::get_if<plotdsl::RasterPixels>(&raster);
    if (!pixels) return std::nullopt;
    ui::Image picture = ui::Image::from_rgba(static_cast<int>(pixels->width), static_cast<int>(pixels->height),
                                             std::string_view(reinterpret_cast<const char*>(pixels->rgba.data()),
                                                              pixels->rgba.size()));
    if (picture.empty()) return std::nullopt;
    return picture;
}

std::optional<std::string> render_embedded_plot(DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting) {
    datatable::EmbeddedPlot* plot = sheet.plots.find(plot_id);
    if (!plot) return std::nullopt;
    const uint32_t box_w = box_pixels(plot->width);
    const uint32_t box_h = box_pixels(plot->height);
    SheetPlotData data(sheet);
    const plotdsl::plot_theme::PlotThemeValues theme = configs::plot_theme_values(setting.theme_for(*plot));
    // The build gets the truncated box size, with a side of 0 raised to 1, so it works on whole
    // pixels.
    platform::Result<plotdsl::BuiltPlot> built =
        plotdsl::build_plot_document(plot->source, data, &theme, static_cast<float>(std::max<uint32_t>(box_w, 1)),
                                     static_cast<float>(std::max<uint32_t>(box_h, 1)));
    // Creates the entry when the plot has none, which gives a failed first build a place to keep
    // its error.
    datatable::PlotRender& cached = sheet.plots.render_cache[plot_id];
    if (!built) {
        // A half-typed edit or a failed build leaves the last good drawing
        // on the card (its SVG, picture and size), with the error beside it.
        cached.error = built.message();
        return cached.error;
    }
    datatable::PlotRender entry;
    entry.width = std::max<uint32_t>(pixels(built->width), 1);
    entry.height = std::max<uint32_t>(pixels(built->height), 1);
    // The comparison is in whole pixels, so a box 640.9 wide that builds at 640 keeps its
    // fraction.
    if (entry.width != box_w || entry.height != box_h) {
        // A figure whose panels need a larger canvas grows its box; a box
        // never shrinks here.
        plot->width = std::isnan(plot->width) ? built->width : std::max(plot->width, built->width);
        plot->height = std::isnan(plot->height) ? built->height : std::max(plot->height, built->height);
    }
    entry.svg = plotdsl::plot_to_svg(*built);
    entry.no_data = plot_no_data_warning(*built).has_value();
    // The copy entry written next is reached only after a successful build, so copying a plot
    // whose latest edit fails still yields its last good drawing.
    if (auto picture = rasterize_plot_svg(*entry.svg, entry.width, entry.height)) entry.picture = std::move(*picture);
    (*copy_source(sheet).entries)[plot_id] = {entry.width, entry.height, std::make_shared<const std::string>(*entry.svg)};
    // The SVG is new but has no picture, so the earlier picture is carried over beside the error.
    // It has to be taken before the cached entry is overwritten below.
    if (entry.picture.empty()) {
        entry.error = "the plot's picture could not be drawn";
        entry.picture = std::move(cached.picture);
    }
    // Copied first, because the entry is moved from on the next line. Replacing the whole entry
    // also drops an error left by an earlier failed build.
    std::optional<std::string> error = entry.error;
    cached = std::move(entry);
    return error;
}

bool range_reads_as_text(const DataTable& sheet, std::string_view range) {
    const std::optional<plotdsl::DataRef> ref = plotdsl::parse_sheet_range(range);
    if (!ref) return false;
    // The range goes through the same cell adapter that the plots are built with, and the kind of
    // the resulting column decides the answer.
    const SheetPlotData source(sheet);
    const plotdsl::RangeColumn read =
        plotdsl::read_range_column(*ref, source, false, plotdsl::RangeDisplay::Dropped);
    return read.column.kind() == plotdsl::DataColumn::Kind::Text;
}

void refresh_embedded_plots(DataTable& sheet, const PlotThemeSetting& setting) {
    // Both maps are pruned before the early return, so removing the last plot also clears its
    // drawing and its clipboard copy.
    std::erase_if(sheet.plots.render_cache, [&](const auto& entry) { return !sheet.plots.find(entry.first); });
    // Asks for the hook directly instead of calling copy_source, which would install the hooks on
    // a sheet that never drew a plot.
    if (auto* copies = sheet.keys.plot_image_source.target<PlotCopySource>())
        std::erase_if(*copies->entries, [&](const auto& entry) { return !sheet.plots.find(entry.first); });
    if (sheet.plots.list.empty()) return;
    ++sheet.plots.refresh_count;
    // The returned errors are dropped because each is also kept in the plot's cache entry, and one
    // failing plot does not stop the rest.
    for (size_t i = 0; i < sheet.plots.list.size(); ++i) (void)render_embedded_plot(sheet, sheet.plots.list[i].id, setting);
}

platform::Result<std::string> render_plot_svg(const DataTable& sheet, uint64_t plot_id, uint32_t width, uint32_t height,
                                              const PlotThemeSetting& setting) {
    const datatable::EmbeddedPlot* plot = sheet.plots.find(plot_id);
    if (!plot) return platform::Err(fmt::format("Plot {} not found", plot_id));
    SheetPlotData data(sheet);
    const plotdsl::plot_theme::PlotThemeValues theme = configs::plot_theme_values(setting.theme_for(*plot));
    // The sheet is const here, so a canvas that comes out larger than asked for does not grow the
    // plot's box.
    platform::Result<plotdsl::BuiltPlot> built = plotdsl::build_plot_document(
        plot->source, data, &theme, static_cast<float>(width), static_cast<float>(height));
    if (!built) return platform::Err(built.message());
    return plotdsl::plot_to_svg(*built);
}

platform::Result<SizedSvg> plot_svg(const DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting) {
    const datatable::EmbeddedPlot* plot = sheet.plots.find(plot_id);
    if (!plot) return platform::Err(fmt::format("Plot {} not found", plot_id));
    // The minimum is applied before the fraction is dropped: a side of 0.4 becomes 1.0 and then 1,
    // where truncating first would give 0.
    const uint32_t w = box_pixels(std::max(plot->width, 1.0f));
    const uint32_t h = box_pixels(std::max(plot->height, 1.0f));
    platform::Result<std::string> svg = render_plot_svg(sheet, plot_id, w, h, setting);
    if (!svg) return platform::Err(svg.message());
    return SizedSvg{std::move(*svg), w, h};
}

void replace_plot_source(DataTable& sheet, uint64_t plot_id, std::string_view text) {
    sheet.edit.modified = true;
    datatable::EmbeddedPlot* plot = sheet.plots.find(plot_id);
    if (!plot) return;
    // Stored before parsing, so a text that does not read is kept as well and the box retains its
    // previous size. Nothing is drawn here; the cache holds the earlier drawing until the next
    // render.
    plot->source = std::string(text);
    if (plotdsl::is_figure_text(plot->source)) {
        if (auto figure = plotdsl::figure_parse(plot->source)) {
            plot->width = figure->width;
            plot->height = figure->height;
        }
    } else if (auto spec = plotdsl::plot_parse(plot->source)) {
        plot->width = spec->width;
        plot->height = spec->height;
    }
}

platform::Result<PlotPreview> tool_plot_render_preview(const DataTable& sheet, std::string_view text, uint32_t width,
                                                       uint32_t height, const PlotThemeSetting& setting) {
    // Read first, so that a text that does not read is told apart from a
    // plot that does not build.
    if (plotdsl::is_figure_text(text)) {
        if (auto figure = plotdsl::figure_parse(text); !figure) return platform::Err("toml parse error: " + figure.message());
    } else if (auto spec = plotdsl::plot_parse(text); !spec) {
        return platform::Err("toml parse error: " + spec.message());
    }
    SheetPlotData data(sheet);
    // A temporary plot that carries only the text. With no ids set, theme_for falls back to the
    // theme the text names, then to the setting's.
    datatable::EmbeddedPlot typed;
    typed.source = std::string(text);
    const plotdsl::plot_theme::PlotThemeValues theme = configs::plot_theme_values(setting.theme_for(typed));
    platform::Result<plotdsl::BuiltPlot> built =
        plotdsl::build_plot_document(text, data, &theme, static_cast<float>(width), static_cast<float>(height));
    if (!built) return platform::Err("plot build error: " + built.message());
    PlotPreview out;
    // The SVG is written before the built drawing is moved into the result, as the move empties
    // the source.
    out.svg = plotdsl::plot_to_svg(*built);
    out.built = std::move(*built);
    return out;
}

std::optional<std::string> upsert_plot(DataTable& sheet, datatable::EmbeddedPlot record, const PlotThemeSetting& setting) {
    // The id is read before the record is moved into the sheet, since the render and the log
    // message still need it.
    const uint64_t id = record.id;
    datatable::upsert_plot_record(sheet, std::move(record));
    std::optional<std::string> error = render_embedded_plot(sheet, id, setting);
    if (error) VX_LOG_WARN("datatable::impl_editing", "collab: remote plot {} failed to render: {}", id, *error);
    return error;
}

void set_plot_theme(DataTable& sheet, uint64_t plot_id, std::optional<std::string> theme_id,
                    const PlotThemeSetting& setting) {
    if (datatable::EmbeddedPlot* plot = sheet.plots.find(plot_id)) plot->theme_id = std::move(theme_id);
    sheet.edit.modified = true;
    // Dropping the entry means that a failed build cannot leave a picture in the old theme on the
    // card, and that chart_svg cannot serve the old SVG. For an unknown id the render below does
    // nothing.
    sheet.plots.render_cache.erase(plot_id);
    (void)render_embedded_plot(sheet, plot_id, setting);
}

std::function<void(DataTable&)> embedded_plot_refresh(std::shared_ptr<const PlotThemeSetting> setting) {
    // The callback owns a share of the setting, which keeps it alive as long as the callback,
    // while the sheet is supplied on each call.
    return [setting = std::move(setting)](DataTable& sheet) { refresh_embedded_plots(sheet, *setting); };
}

std::optional<std::string> chart_svg(DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting) {
    if (!sheet.plots.find(plot_id)) return std::nullopt;
    auto cached = sheet.plots.render_cache.find(plot_id);
    // An entry with an error may hold the SVG of an earlier build, so it is not served and a fresh
    // build is tried instead.
    if (cached != sheet.plots.render_cache.end() && cached->second.svg && !cached->second.error)
        return cached->second.svg;
    // Any error ends in no SVG, including one where the build succeeded and only the picture could
    // not be drawn.
    if (render_embedded_plot(sheet, plot_id, setting)) return std::nullopt;
    // Looked up again because the iterator from before the render may be the end iterator, with
    // the entry added since.
    cached = sheet.plots.render_cache.find(plot_id);
    if (cached == sheet.plots.render_cache.end()) return std::nullopt;
    return cached->second.svg;
}

}  // namespace vantorix
