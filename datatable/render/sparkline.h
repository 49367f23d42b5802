// In-cell charts: a cell text that is a sparkline payload (U+E000 "SPK1|"
// kind "|" options "|" values) is read into the chart it describes and
// painted as a line, area, column or win/loss chart filling the cell.
// Nothing is cached between frames.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "platform/ui/geometry.h"
#include "platform/ui/painter.h"
#include "sheetcore/color.h"
#include "sheetcore/sparkline.h"

#include <optional>
#include <string_view>
#include <vector>

namespace datatable::render {

// What a sparkline canvas paints: the kind, the options of the payload,
// its values in payload order (gaps as none) and the caller's colours.
struct SparklineSpec {
    sheetcore::SparklineKind kind = sheetcore::SparklineKind::Line;
    std::optional<double> ymin, ymax;
    std::optional<sheetcore::Rgba> color, negcolor;
    bool marker_minmax = false, marker_first = false, marker_last = false;
    std::vector<std::optional<double>> values;
    ui::Hsla positive, negative;
};

// The second colour of in-cell charts (negative bars, the minimum marker);
// the first is the theme's `accent`.
inline ui::Hsla sparkline_negative() { return ui::hsla(0.0f, 0.65f, 0.55f, 1.0f); }

// The chart a payload describes; none when the text lacks the prefix, the
// kind is none of the four, there is no values part or no value is finite.
// Each option piece is read on its own: a bad one is dropped, the others
// (and what a bad markers list named before its fault) apply.
std::optional<SparklineSpec> parse_sparkline_spec(std::string_view text, ui::Hsla positive, ui::Hsla negative);

// The canvas that paints it, 100 % of its parent's size.
std::optional<ui::AnyElement> parse_sparkline_text(std::string_view text, ui::Hsla positive, ui::Hsla negative);

// The shapes of one chart in `bounds`, in painting order: filled
// rectangles (bars, dots, markers with their corner radius), area polygons
// and 1.5 px polylines.
struct SparklineShapes {
    struct Rect {
        ui::Bounds bounds;
        float radius = 0;
        ui::Hsla color;
    };
    struct Poly {
        std::vector<ui::Point> points;
        ui::Hsla color;
    };
    // Painted in this order: bars and dots, area fills, lines, markers.
    std::vector<Rect> rects;
    std::vector<Poly> areas;
    std::vector<Poly> lines;
    std::vector<Rect> markers;
};
SparklineShapes sparkline_shapes(const SparklineSpec& spec, const ui::Bounds& bounds);

// Paints the chart clipped to `bounds`.
void paint_sparkline(const SparklineSpec& spec, const ui::Bounds& bounds, ui::Painter& painter);

}  // namespace datatable::render
