// The plots embedded in a sheet: each placed record with its plot text, the
// render cache the window fills, and the requests a plot's controls leave
// for the window. Plot ids come from one process-wide counter, so a plot
// keeps its id when its sheet moves between panes or windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/image.h"

namespace datatable {

// One plot placed on the sheet; it hangs from its anchor cell, offset in
// px inside it.
struct EmbeddedPlot {
    std::string source;
    uint64_t id = 0;
    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    float offset_x = 0;
    float offset_y = 0;
    float width = 600;
    float height = 400;
    uint32_t z_order = 0;
    // The plot theme and its parts; absent: the sheet's plot theme.
    std::optional<std::string> theme_id;
    std::optional<std::string> frame_id;
    std::optional<std::string> palette_id;
    std::optional<std::string> typography_id;
    friend bool operator==(const EmbeddedPlot&, const EmbeddedPlot&) = default;
};

// The last render of a plot: its SVG text (none when the build failed), the
// picture the card shows, its size in px and the error text of the build
// or of the picture.
struct PlotRender {
    std::optional<std::string> svg;
    ui::Image picture;
    uint32_t width = 0;
    uint32_t height = 0;
    std::optional<std::string> error;
    // The build drew nothing from data: no data points, and no rectangle,
    // circle, polyline or path of more than one point (the assistant's
    // no-data warning reads it).
    bool no_data = false;
    // The picture's hover regions, px from its top-left corner, in the
    // order they are searched.
    struct HoverRegion {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
        uint32_t index = 0;
    };
    std::vector<HoverRegion> hover_regions;
};

// The byte is the stored format: SVG 0, PNG 1.
enum class ChartFormat : uint8_t { Svg = 0, Png = 1 };

struct ChartExportRequest {
    uint64_t plot_id = 0;
    ChartFormat format = ChartFormat::Svg;
    friend bool operator==(const ChartExportRequest&, const ChartExportRequest&) = default;
};

// DataTable::plots.
struct SheetPlots {
    // In placement order; later plots paint above earlier ones of equal z.
    std::vector<EmbeddedPlot> list;
    std::unordered_map<uint64_t, PlotRender> render_cache;
    // Counts the full refreshes of the sheet's plots (the card ids carry it).
    uint64_t refresh_count = 0;
    // Left by the plot controls for the window, which takes them.
    std::optional<uint64_t> open_request;
    std::optional<ChartExportRequest> export_request;
    // The sheet is the target of a running range pick of the window: its
    // selection feeds the picker.
    bool range_pick_active = false;

    EmbeddedPlot* find(uint64_t id);
    const EmbeddedPlot* find(uint64_t id) const;
};

// A plot text with each quoted string that is wholly a reference (a cell, a
// range or a whole column, maybe with a sheet in front) read as a formula
// body ("=" and its content) and given `rewrite`'s formula back without its
// "="; inside any other double-quoted string, each "{reference}" that a
// title or label shows is rewritten the same way. Other text in a string, a
// reference it gives nothing or no formula for, the text outside quotes and
// a string left open at the end stay as written. Both TOML forms count: a
// basic string in double quotes and a literal string in single quotes on
// one line; a literal string whose new reference holds a single quote (a
// quoted sheet name) becomes a basic string.
std::string rewrite_plot_quoted_refs(const std::string& text,
                                     const std::function<std::optional<std::string>(const std::string&)>& rewrite);

// The next plot id (from 1), taken atomically.
uint64_t next_plot_id();
// After loading plots: the counter moves past `largest_loaded`, never back.
void raise_plot_id_counter(uint64_t largest_loaded);

}  // namespace datatable

namespace datatable {

class DataTable;

// Where a new plot goes: its anchor cell and its offset inside it, px.
struct PlotPlacement {
    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    float offset_x = 0;
    float offset_y = 0;
    friend bool operator==(const PlotPlacement&, const PlotPlacement&) = default;
};

// A new 600 × 400 plot: centred in the cells in view (grid less 48 × 110 px
// of chrome, plus scroll), moved down and right by 28 px while another
// plot's corner is within 14 px, 2 to 8 places a round, each round 14 px
// further right. Before the first layout: the cursor's cell, no offset.
PlotPlacement default_plot_rect(const DataTable& sheet);

// A plot's top-left corner in the grid's content, px from A1's corner.
struct PlotOrigin {
    float x = 0;
    float y = 0;
};
PlotOrigin plot_origin(const DataTable& sheet, const EmbeddedPlot& plot);

}  // namespace datatable
