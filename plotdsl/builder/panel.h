// Panel assembly: the single panel of a plot without facets. build_panel
// decides the domains, reserves the margins for tick labels, axis titles
// and secondary y axes, chooses each axis's tick generator and appends the
// panel in painting order: background, grid, border, clip, base map,
// layers, axes, axis titles and secondary axes. The grid-line helpers are
// shared with the facet panels.
#pragma once

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "plotdsl/axis/ticks.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/model/plot_spec.h"
#include "plotdsl/scale/panel_frame.h"
#include "plotdsl/style/plot_style.h"

namespace plotdsl {

// The clip id of the single panel.
inline constexpr std::uint32_t kPanelClipId = 1;

// One group (grid role) holding one filled Rect per tick: width
// g = max(grid width, 1), opacity min(max(grid width, 0), 1), placed on
// whole pixels (rounded half away from zero) and centred on the tick.
void draw_vertical_grid(const std::vector<AxisTick>& ticks, const PanelFrame& panel,
                        const PlotStyle& style, std::vector<Primitive>& out);
void draw_horizontal_grid(const std::vector<AxisTick>& ticks, const PanelFrame& panel,
                          const PlotStyle& style, std::vector<Primitive>& out);

// The minor grid lines the style switches on (`grid_x_minor`, `grid_y_minor`):
// halfway between neighbouring major ticks, and half the outer gap beyond the
// first and the last tick while that stays on the panel, drawn like the major
// lines in the minor colour and width. A category axis has none.
void draw_minor_grid(const std::vector<AxisTick>& x_ticks, bool x_categories,
                     const std::vector<AxisTick>& y_ticks, bool y_categories, const PanelFrame& panel,
                     const PlotStyle& style, std::vector<Primitive>& out);

// The panel's background Rect, and its border (a stroke-only Rect, which the
// clip pass leaves unclipped) when the style has a border colour; the grid
// goes between the two.
void draw_panel_background(const PanelRect& rect, const PlotStyle& style, std::vector<Primitive>& out);
void draw_panel_border(const PanelRect& rect, const PlotStyle& style, std::vector<Primitive>& out);

// The fixed look of the map drawn under the layers of a map panel.
geo::MapStyle base_map_style();

// Whether a plot draws no position axes: at least one layer, every layer
// (hidden ones included) a sankey, chord, treemap, pie or doughnut.
bool plot_is_non_cartesian(std::span<const LayerSpec> layers);

// Whether any visible layer draws the region outlines itself.
bool has_visible_geo_region_layer(std::span<const LayerSpec> layers);

// The frames of the visible layers placed at their layer index, hidden
// layers given an empty frame: the shape the scale engine reads.
std::vector<DataFrame> frames_by_layer(std::span<const LayerSpec> layers,
                                       std::span<const DataFrame> visible);

// What a panel's layout decided before anything is drawn.
struct PanelLayout {
    // Only sankey, chord, treemap, pie and doughnut layers: no grid or axes.
    bool non_cartesian = false;
    bool x_by_row = false;
    std::optional<geo::GeoContext> region;
    PanelFrame frame;
    // Bytes of the widest y tick label, and the room kept below the panel
    // for x labels turned by 45 degrees.
    std::size_t y_label_width = 0;
    float rotated_room = 0.0f;
    std::vector<AxisTick> x_ticks;
    std::vector<AxisTick> y_ticks;
    bool x_categories = false;
    bool y_categories = false;
    // The frame of each secondary y axis, by its number.
    std::unordered_map<std::uint32_t, PanelFrame> secondary;
};

// The tick lists along the bottom (`x`) and up the side (`y`) of a panel
// whose frame is `frame`, chosen from its layers' data `frames` as every
// panel chooses them: map ticks on a map, then categories, dates, and the
// generator of the axis transform (a reversed axis counts its labels in data
// units, a log10 axis in decades).
struct PanelTicks {
    std::vector<AxisTick> x;
    std::vector<AxisTick> y;
    // The bottom axis lists categories; the side axis does.
    bool x_categories = false;
    bool y_categories = false;
};
PanelTicks panel_ticks(const PlotSpec& spec, std::span<const DataFrame> frames, const PanelFrame& frame,
                       const geo::GeoContext* region, bool x_by_row);

PanelLayout panel_layout(const PlotSpec& spec, const PlotStyle& style, float top_space,
                         std::span<const DataFrame> visible);

// `visible` holds the data of the visible layers in layer order (after
// stats and category colours); `top_space` is the height of the title block
// below the top margin; `data_marks` grows by the layers' primitives that
// show data. Never fails.
void build_panel(const PlotSpec& spec, const PlotStyle& style, float top_space,
                 std::span<const DataFrame> visible, std::vector<Primitive>& out,
                 std::vector<HoverDatum>& hover, std::size_t& data_marks);

}  // namespace plotdsl
