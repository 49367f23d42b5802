// The drawing of a plot placed on a sheet, painted primitive by primitive
// through the UI layer's painter: quads for rectangles and circles, paths
// for lines, polylines, polygons and paths, shaped text; the highlight of
// the hovered data-row group and its tooltip box; and the colour texts the
// plot builder writes.
#pragma once

#include "plotdsl/draw/primitives.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/painter.h"
#include "platform/ui/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantorix {

// What the card's pointer handling found under the pointer.
struct PlotHoverState {
    bool hovered = false;
    uint32_t id = 0;
};

// A tooltip text with its anchor, relative to the canvas origin.
struct PlotTooltip {
    std::string text;
    ui::Point anchor;
    friend bool operator==(const PlotTooltip&, const PlotTooltip&) = default;
};

using PlotClipMap = std::unordered_map<uint32_t, ui::Bounds>;

// A colour text of the plot builder at an opacity: "none" and
// "transparent" (any case), hex RRGGBBAA, RRGGBB or RGB with or without
// "#", or one of SVG's 147 keywords (any case), trimmed first; anything
// else is fully transparent. The alpha is multiplied by `opacity`.
ui::Hsla parse_plot_color(std::string_view text, float opacity);
// Whether `parse_plot_color` reads the text as a colour ("none" and
// "transparent" included) rather than drawing it transparent for naming none.
bool is_plot_color(std::string_view text);

// Every clip rectangle of the list, groups entered, by id (the last of an
// id wins).
void collect_clip_rects(const std::vector<plotdsl::Primitive>& primitives, PlotClipMap& clips);

// The tooltip of the hoverable group with `id`: its text, anchored 4 px
// above the top middle of its first rectangle or 16 px above the centre
// of its first circle; none when that group has no tooltip text.
std::optional<PlotTooltip> find_hover_tooltip(const std::vector<plotdsl::Primitive>& primitives, uint32_t id);

// Adds the segments moved by `offset`; an arc is drawn as a straight line
// to its end point, and a segment with a coordinate that is not finite is
// skipped.
void append_path_commands(ui::Path& path, const std::vector<plotdsl::PathSeg>& segments, ui::Point offset);

// The card's whole picture: every primitive in order, the hovered group in
// its hover style, then the tooltip box.
void paint_plot_primitives(ui::Painter& painter, ui::TextSystem& text, const ui::Bounds& canvas,
                           const plotdsl::BuiltPlot& plot, const PlotHoverState& hover);

// Over a picture of the plot already painted: the hovered group again in
// its hover style, then the tooltip box. Nothing without a hovered group.
void paint_plot_hover(ui::Painter& painter, ui::TextSystem& text, const ui::Bounds& canvas,
                      const plotdsl::BuiltPlot& plot, const PlotHoverState& hover);

// The tooltip box: 12 px white text on dark grey, 24 px high, centred over
// the anchor 28 px above it, never left of the window's edge.
void paint_plot_tooltip(ui::Painter& painter, ui::TextSystem& text, const ui::Bounds& canvas,
                        const PlotTooltip& tooltip);

}  // namespace vantorix
