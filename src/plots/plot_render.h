// The window's drawing of the plots embedded in its sheets: a plot's text
// built over the sheet's cells, with the plot theme of the setting (or the
// plot's own), into SVG, kept in the sheet's render cache with its size, or
// the build's error text beside the last good picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "configs/config.h"
#include "platform/core/result.h"
#include "plotdsl/draw/primitives.h"
#include "src/core/sheet.h"

namespace vantorix {

// What the plots are drawn with: the plot theme setting (its id and part
// overrides, resolved) and the custom themes, among which a plot's own
// theme is looked up.
class PlotThemeSetting {
public:
    PlotThemeSetting();  // "vantor_light"
    explicit PlotThemeSetting(const configs::Config& config);

    // The resolved theme of the setting, or of the plot's own theme and
    // parts over it (resolved once per set of ids and kept). Without a theme
    // chosen for it, a plot whose text names a plot theme that is a custom
    // one, a file of the user's plot theme folder or a built-in one
    // (`theme = "vantor_dark"`) uses that theme.
    const configs::ResolvedPlotTheme& theme_for(const datatable::EmbeddedPlot& plot) const;

private:
    // The plot theme the text names, when the configuration knows it.
    std::optional<std::string> document_theme(std::string_view text) const;

    configs::Config config_;
    mutable std::map<std::array<std::optional<std::string>, 4>, configs::ResolvedPlotTheme> own_;
    // Whether the configuration knows a theme a plot text named, by name:
    // asked once per name, not on every drawing (a user file is read).
    mutable std::map<std::string, bool, std::less<>> known_names_;
};

// The setting of the application's configuration ("vantor_light" without one).
std::shared_ptr<const PlotThemeSetting> plot_theme_setting(ui::App& app);

// An SVG document drawn as a picture of `width` × `height` pixels (a side of
// 0 counts as 1), straight from the renderer's pixels; none when it cannot
// be drawn.
std::optional<ui::Image> rasterize_plot_svg(const std::string& svg, uint32_t width, uint32_t height);

// Renders the plot with that id into the sheet's render cache, on a canvas
// of its box's size; a figure needing more grows the box. The error text of
// a failed build, none on success. A failed build keeps the last good SVG,
// picture and size beside its error. An unknown id renders nothing.
std::optional<std::string> render_embedded_plot(DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting);

// Whether a plot reads the cells of `range` (a range text as chart
// insertion writes it) as texts, that is as categories, rather than as
// numbers or dates. False for a text that is not a range.
bool range_reads_as_text(const DataTable& sheet, std::string_view range);

// The sheet's plots drawn again (its refresh count raised, unless it has
// none); the entries of plots no longer on the sheet go.
void refresh_embedded_plots(DataTable& sheet, const PlotThemeSetting& setting);

// The sheet's plot refresh after recalculations, drawing with `setting`;
// installed again when the setting changes.
std::function<void(DataTable&)> embedded_plot_refresh(std::shared_ptr<const PlotThemeSetting> setting);

// The plot's SVG built afresh at width × height px (the cache and the box
// untouched); "Plot <id> not found" for an unknown id, else the build's
// error text.
platform::Result<std::string> render_plot_svg(const DataTable& sheet, uint64_t plot_id, uint32_t width, uint32_t height,
                                              const PlotThemeSetting& setting);

// The plot's SVG at its box's size, each side at least 1 px, with that size.
struct SizedSvg {
    std::string svg;
    uint32_t width = 0;
    uint32_t height = 0;
};
platform::Result<SizedSvg> plot_svg(const DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting);

// The assistant's new text for the plot with that id (the first, should two
// share it): stored as given, and when it reads (as a figure when it holds
// "[[subplot]]", else as one plot) the plot takes the canvas size it names.
// The sheet is marked changed, found or not.
void replace_plot_source(DataTable& sheet, uint64_t plot_id, std::string_view text);

// A plot text drawn over the sheet's cells at width × height px with the
// setting's theme, nothing stored: its SVG and the built drawing, or
// "toml parse error: …" / "plot build error: …".
struct PlotPreview {
    std::string svg;
    plotdsl::BuiltPlot built;
};
platform::Result<PlotPreview> tool_plot_render_preview(const DataTable& sheet, std::string_view text, uint32_t width,
                                                       uint32_t height, const PlotThemeSetting& setting);

// A plot record from a collaboration peer, put in place of the plot with its
// id or appended, and rendered; a failed render is logged and returned.
std::optional<std::string> upsert_plot(DataTable& sheet, datatable::EmbeddedPlot record, const PlotThemeSetting& setting);

// The plot's own theme set (none: the sheet's theme again) and the plot
// rendered afresh.
void set_plot_theme(DataTable& sheet, uint64_t plot_id, std::optional<std::string> theme_id,
                    const PlotThemeSetting& setting);

// The chart's SVG as it is now: the cached SVG of a build that did not
// fail, else a fresh build; none when the plot is unknown or does not build.
std::optional<std::string> chart_svg(DataTable& sheet, uint64_t plot_id, const PlotThemeSetting& setting);

}  // namespace vantorix
