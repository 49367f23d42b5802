// The line and spline marks: a layer's (x, y) points as one curve per
// series, straight segments in row order (line) or a Catmull-Rom curve
// through the points sorted by x (spline). A "stroke" column names the
// series, each text being the curve's colour too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct SplineParams {
    std::string stroke;
    std::optional<std::vector<float>> dash;
    float opacity = 1.0f;
    float stroke_width = 2.0f;
    friend bool operator==(const SplineParams&, const SplineParams&) = default;
};

struct LineParams {
    std::string stroke;
    std::optional<std::vector<float>> dash;
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    // Drawn by the spline builder with the line's own stroke.
    bool smooth = false;
    friend bool operator==(const LineParams&, const LineParams&) = default;
};

// A data point's pixel: where the panel pins it (`pinned`) and, for a value
// beyond the axis domain (a zoomed panel), its real place off the panel (`x`,
// `y`, with `inside` false). Lines and outlines run to the real places, which
// the panel's clip hides, instead of along the panel's edge at values they
// never have.
struct PlacedVertex {
    PlotPoint pinned;
    double x = 0;
    double y = 0;
    bool inside = true;
};
PlacedVertex place_vertex(const PanelFrame& panel, double x, double y);

// The part of the straight segment from `from` to `to` that a viewer of the
// panel sees, as a line through the two follows it: an end on the panel at
// its pinned pixel, an end beyond it at its real place, or where the segment
// leaves the reach followed around the panel; `reaches_to` when the part ends
// at `to` itself. Absent when the segment misses that reach.
struct VisibleSegment {
    PlotPoint from;
    PlotPoint to;
    bool reaches_to = true;
};
std::optional<VisibleSegment> segment_within_reach(const PlacedVertex& from, const PlacedVertex& to,
                                                 const PanelRect& rect);

// A closed outline through `vertices` as a viewer of the panel sees it: the
// pinned pixels when every vertex is on the panel, else the outline cut to
// the reach followed around the panel (eight panels each way), where
// vertices on the panel keep their pixels. Empty when nothing is left.
std::vector<PlotPoint> outline_within_reach(const std::vector<PlacedVertex>& vertices, const PanelRect& rect);

// The pixels a curve (a spline) is drawn through: vertices on the panel at
// their pinned pixels, those beyond it at their real places when every
// vertex lies within the reach followed around the panel; a curve through a
// vertex further out keeps the pinned pixels, as its shape there cannot be
// followed.
std::vector<PlotPoint> curve_within_reach(const std::vector<PlacedVertex>& vertices, const PanelRect& rect);

// The path of a uniform Catmull-Rom curve through pixel points as cubic
// Bézier segments (controls at a sixth of the neighbours' distance, end
// points repeated); one point gives the move alone. `points` is not empty.
std::vector<PathSeg> catmull_rom_segments(const std::vector<PlotPoint>& points);

// One series of at least two points: a straight Polyline for two, a Path of
// Catmull-Rom segments for more.
Primitive spline_primitive(std::vector<PlotPoint> points, const std::string& color,
                           const std::optional<std::vector<float>>& dash, float stroke_width,
                           float opacity);

namespace mark::line {

LineParams read_params(const LayerSpec& layer, const LayerStyle& style);

// One Polyline per series with a usable point, in order of first
// appearance; rows without finite x and y are left out and the line joins
// their neighbours.
std::vector<Primitive> build(const LineParams& params, const DataFrame& data, const PanelFrame& panel);

}  // namespace mark::line

namespace mark::spline {

SplineParams read_params(const LayerSpec& layer, const LayerStyle& style);

// One primitive per series of at least two usable points, each sorted by x
// (a stable sort: equal x keep row order).
std::vector<Primitive> build(const SplineParams& params, const DataFrame& data, const PanelFrame& panel);

}  // namespace mark::spline
}  // namespace plotdsl
