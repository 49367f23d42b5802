// draw_x_axis and draw_y_axis: a panel's bottom and left axes (axis line,
// tick marks, tick labels) as one group with the axis role, with the top and
// right axis lines and tick marks the style switches on; tick marks stand on
// the side of their line the style's direction says. Lines are
// filled rectangles snapped to whole pixels, at least one pixel thick; a
// thinner line is one pixel with its width as opacity.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "plotdsl/axis/ticks.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"
#include "plotdsl/style/plot_style.h"

namespace plotdsl {

// Where a tick mark of the style's length begins across an axis line at
// `at`. `away` is +1 where leaving the panel means growing coordinates (the
// bottom and the right axis) and -1 where it means shrinking ones (the top
// and the left): "out" marks stand outside the panel, "in" marks over it,
// "cross" marks straddle the line.
float tick_mark_start(float at, float away, const PlotStyle& style);

// The drawn thickness and opacity of a tick mark of the style's tick width.
struct TickMarkLine {
    float size;
    float opacity;
};
TickMarkLine tick_mark_line(const PlotStyle& style);

// Appends nothing when the style's axis text size is 0 or less, or when
// there is neither a tick nor an axis line to draw. `label_rotation` is in
// degrees.
void draw_x_axis(const std::vector<AxisTick>& ticks, const PanelFrame& scales,
                 const PlotStyle& style, std::string_view font_family,
                 std::optional<float> label_rotation, std::vector<Primitive>& out);

void draw_y_axis(const std::vector<AxisTick>& ticks, const PanelFrame& scales,
                 const PlotStyle& style, std::string_view font_family,
                 std::optional<float> label_rotation, std::vector<Primitive>& out);

}  // namespace plotdsl
