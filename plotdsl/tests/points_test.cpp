/*
 * Checks how the points mark turns the rows of a data frame into drawing primitives inside a
 * panel. A small layer comes out as one group per drawn row, while a large layer of circles is
 * held in a single MarkerRows primitive that must draw, hit-test and hover exactly as the groups
 * would. The early tests fix placement, radii, shapes and per-row styles on a few rows. The later
 * ones build large layers in two ways and compare the results. Hover serials come from a
 * process-wide counter, so two builds never share them and the comparisons first level them out.
 */
#include "plotdsl/marks/points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/draw/clip_assignment.h"
#include "plotdsl/draw/hit_regions.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/tests/mark_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;
using testing::group_of;
using testing::only_child;
using testing::row_role;

// Stands for a missing number: as a position it drops the row, as a size it gives the row the
// layer's own radius.
constexpr double kPointsNaN = std::numeric_limits<double>::quiet_NaN();

// Sets no outline, so a test that wants one must set the stroke itself. The size is left at the
// default, which the size tests see as a radius of 3.
PointsParams points_defaults() {
    PointsParams p;
    p.fill = "#0072b2";
    p.stroke = "none";
    return p;
}

// Builds as layer 3 with neither tooltip nor hover style; tests that need those call the mark
// directly.
std::vector<Primitive> points_build(const DataFrame& data, const PanelFrame& panel, const PointsParams& p = points_defaults()) {
    return mark::points::build(p, data, panel, 3, std::nullopt, std::nullopt);
}

// 4 pixels per unit from x = 0 at pixel 100.
const PanelFrame kPointsPanel = cartesian({100, 50, 400, 200}, 0, 100, 0, 50);

TEST(PointsMark, CullsRowsBeyondTheMarginAndPinsTheRest) {
    const DataFrame data = frame_of({{"x", number_column({-5, -1.25, 50, 101, 200})},
                                     {"y", number_column({25, 25, 25, 25, 25})}});
    const auto out = points_build(data, kPointsPanel);
    // 20 pixels left is dropped, 5 pixels left lands on the edge, 4 pixels
    // right as well; 400 pixels right is dropped.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(only_child<prim::Circle>(out[0]).cx, 100.0f);
    // row_index is the position in the data, not in the output: row 0 was dropped, so the first
    // group is row 1.
    EXPECT_EQ(group_of(out[0]).row_index, 1u);
    EXPECT_EQ(only_child<prim::Circle>(out[1]).cx, 300.0f);
    EXPECT_EQ(only_child<prim::Circle>(out[2]).cx, 500.0f);
    // Pixel y grows downwards: y = 25 lies 100 pixels above the panel's bottom edge at 250.
    EXPECT_EQ(only_child<prim::Circle>(out[2]).cy, 150.0f);
    EXPECT_EQ(group_of(out[2]).layer_index, 3u);

    // A polar panel culls nothing.
    PanelFrame polar = kPointsPanel;
    // A polar position depends on angle and radius together, so a test of x against the panel's
    // left and right edges does not apply.
    polar.coord = CoordKind::Polar;
    polar.radius = 50;
    EXPECT_EQ(points_build(data, polar).size(), 5u);
}

// Radii run from 2 to 16 with the square root of the size's place in the range. Sizes 1 to 9 span
// 8, so size 4 gives 2 + 14 * sqrt(3 / 8), about 10.57. Zero and negative sizes take no part in
// the range; if -2 did, size 1 would no longer map to 2. Their rows are still drawn, at the
// layer's radius of 3.
TEST(PointsMark, SizeColumnMapsToRadii) {
    const DataFrame data = frame_of({{"x", number_column({1, 2, 3, 4, 5})},
                                     {"y", number_column({1, 2, 3, 4, 5})},
                                     {"size", number_column({1, 4, 9, 0, -2})}});
    const auto out = points_build(data, kPointsPanel);
    ASSERT_EQ(out.size(), 5u);
    const float radii[] = {2.0f, 2.0f + 14.0f * static_cast<float>(std::sqrt(3.0 / 8.0)), 16.0f, 3.0f, 3.0f};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(only_child<prim::Circle>(out[i]).r, radii[i]) << i;

    // With equal sizes the range has no width to divide by, so the radius is the middle of 2 and
    // 16, which is 9. The NaN row neither widens the range nor vanishes.
    const DataFrame equal = frame_of({{"x", number_column({1, 2, 3})},
                                      {"y", number_column({1, 2, 3})},
                                      {"size", number_column({5, kPointsNaN, 5})}});
    const auto same = points_build(equal, kPointsPanel);
    EXPECT_EQ(only_child<prim::Circle>(same[0]).r, 9.0f);
    EXPECT_EQ(only_child<prim::Circle>(same[1]).r, 3.0f);
    EXPECT_EQ(only_child<prim::Circle>(same[2]).r, 9.0f);
}

TEST(PointShapes, Geometry) {
    const float x = 100, y = 50, r = 10;
    // All shapes are drawn at the same centre, radius and opacity and without an outline, so the
    // checks differ by geometry alone.
    const auto shape = [&](const char* name) { return draw_point_shape("#f00", std::nullopt, name, x, y, r, 0.5f); };

    EXPECT_EQ(as<prim::Circle>(shape("circle")), (prim::Circle{.cx = 100, .cy = 50, .r = 10, .fill = "#f00", .opacity = 0.5f}));
    // An unknown name draws a circle instead of failing, and "Square" is as unknown as "7".
    EXPECT_EQ(as<prim::Circle>(shape("Square")).r, 10.0f);  // names are case-sensitive
    EXPECT_EQ(as<prim::Circle>(shape("7")).r, 10.0f);
    EXPECT_EQ(as<prim::Rect>(shape("square")),
              (prim::Rect{.x = 90, .y = 40, .width = 20, .height = 20, .fill = "#f00", .opacity = 0.5f}));

    // Half the height of an equilateral triangle of side 2r, about 8.66 here. The apex sits 1.15r
    // from the centre, so the upright triangle runs from y = 38.5 to 58.66.
    const float h = r * 1.732f * 0.5f;
    EXPECT_EQ(as<prim::Polygon>(shape("triangle")).points,
              (std::vector<PlotPoint>{{x, y - 1.15f * r}, {x + r, y + h}, {x - r, y + h}}));
    EXPECT_EQ(as<prim::Polygon>(shape("triangle-down")).points,
              (std::vector<PlotPoint>{{x, y + 1.15f * r}, {x + r, y - h}, {x - r, y - h}}));
    EXPECT_EQ(as<prim::Polygon>(shape("diamond")).points,
              (std::vector<PlotPoint>{{x, y - 1.4f * r}, {x + r, y}, {x, y + 1.4f * r}, {x - r, y}}));

    // Regular shapes start at the top and run counter-clockwise on screen.
    const struct {
        const char* name;
        std::size_t count;
        double step;
        // The distance of the odd corners as a share of the radius: 0.4 pulls every second corner
        // of the star in to 4 pixels, while 1 leaves the other shapes regular.
        double inner;
    } rings[] = {{"pentagon", 5, 72, 1}, {"hexagon", 6, 60, 1}, {"star", 10, 36, 0.4}};
    for (const auto& ring : rings) {
        const Primitive marker = shape(ring.name);
        const auto& p = as<prim::Polygon>(marker);
        ASSERT_EQ(p.points.size(), ring.count) << ring.name;
        for (std::size_t k = 0; k < ring.count; ++k) {
            // The sine is subtracted below because pixel y grows downwards. Corner 1 of the
            // pentagon is at 162 degrees, so it lands at about (90.49, 46.91), to the upper left
            // of the centre.
            const double theta = (90 + ring.step * static_cast<double>(k)) * M_PI / 180;
            const double d = k % 2 == 0 ? r : ring.inner * r;
            // The expected corner is worked out in double and the polygon holds floats, so exact
            // equality would be too strict.
            EXPECT_NEAR(p.points[k].x, x + d * std::cos(theta), 1e-4) << ring.name << k;
            EXPECT_NEAR(p.points[k].y, y - d * std::sin(theta), 1e-4) << ring.name << k;
        }
    }

    // Half the width of a bar, 3.5 pixels here. The outline is one closed path of twelve corners,
    // so the two bars do not overlap and a translucent fill stays even where they meet.
    const float a = 0.35f * r;
    const std::vector<PathSeg> plus = {
        PathSeg::move_to(x - r, y - a), PathSeg::line_to(x - a, y - a), PathSeg::line_to(x - a, y - r),
        PathSeg::line_to(x + a, y - r), PathSeg::line_to(x + a, y - a), PathSeg::line_to(x + r, y - a),
        PathSeg::line_to(x + r, y + a), PathSeg::line_to(x + a, y + a), PathSeg::line_to(x + a, y + r),
        PathSeg::line_to(x - a, y + r), PathSeg::line_to(x - a, y + a), PathSeg::line_to(x - r, y + a),
        PathSeg::close()};
    EXPECT_EQ(as<prim::Path>(shape("plus")).segments, plus);
    // "cross" is another name for the upright plus; the diagonal form is "times".
    EXPECT_EQ(as<prim::Path>(shape("cross")).segments, plus);

    const Primitive times_marker = shape("times");
    const auto& times = as<prim::Polygon>(times_marker);
    ASSERT_EQ(times.points.size(), 16u);
    // s is how far the arm ends lie from the centre along each axis, about 7.07, and q is the
    // slant of half an arm's width, about 1.98. The inner notches, points 0 and 12 here, lie 2q or
    // about 3.96 from the centre.
    const float s = 0.707f * r, q = 0.28f * 0.707f * r;
    EXPECT_EQ(times.points[0], (PlotPoint{x, y - 2 * q}));
    EXPECT_EQ(times.points[2], (PlotPoint{x + s, y - s}));
    EXPECT_EQ(times.points[5], (PlotPoint{x + s + q, y + s - q}));
    EXPECT_EQ(times.points[12], (PlotPoint{x - 2 * q, y}));
    EXPECT_EQ(times.points[15], (PlotPoint{x - s + q, y - s + q}));

    // The doughnut's inner ring runs the other way round.
    const Primitive doughnut = shape("doughnut");
    const auto& ring = as<prim::Path>(doughnut).segments;
    // Two rings of six segments: a move, four quarter arcs and a close.
    ASSERT_EQ(ring.size(), 12u);
    // 0.5523 of the radius is the usual handle length for drawing a quarter circle as a cubic
    // curve: 5.523 for the outer ring and about 2.76 for the inner ring of half the radius. Under
    // the nonzero fill rule the opposite directions cancel, which keeps the hole open.
    const float k = 0.5523f * r, ki = 0.5523f * (r / 2);
    EXPECT_EQ(ring[0], PathSeg::move_to(110, 50));
    EXPECT_EQ(ring[1], PathSeg::cubic_to(110, 50 + k, 100 + k, 60, 100, 60));
    EXPECT_EQ(ring[4], PathSeg::cubic_to(100 + k, 40, 110, 50 - k, 110, 50));
    EXPECT_EQ(ring[5], PathSeg::close());
    EXPECT_EQ(ring[6], PathSeg::move_to(105, 50));
    EXPECT_EQ(ring[7], PathSeg::cubic_to(105, 50 - ki, 100 + ki, 45, 100, 45));
    EXPECT_EQ(ring[9], PathSeg::cubic_to(95, 50 + ki, 100 - ki, 55, 100, 55));
    EXPECT_EQ(ring[11], PathSeg::close());
    EXPECT_EQ(as<prim::Path>(doughnut).fill, "#f00");
}

// A row's own value wins over the layer's, and a null entry falls back to it. Row 0 therefore has
// no outline although the layer has one, and row 1 takes the layer's fill and triangle but its own
// stroke colour.
TEST(PointsMark, OutlinesFillsAndShapesPerRow) {
    const DataFrame data = frame_of({{"x", number_column({1, 2, 3})},
                                     {"y", number_column({1, 2, 3})},
                                     {"fill", text_column({"#111", std::nullopt, ""})},
                                     {"stroke", text_column({"none", "#222", std::nullopt})},
                                     {"shape", text_column({"square", std::nullopt, "diamond"})}});
    PointsParams p = points_defaults();
    p.stroke = "#000";
    p.shape = "triangle";
    const auto out = points_build(data, kPointsPanel, p);
    ASSERT_EQ(out.size(), 3u);
    const auto& first = only_child<prim::Rect>(out[0]);
    EXPECT_EQ(first.fill, "#111");
    EXPECT_FALSE(first.stroke);
    const auto& second = only_child<prim::Polygon>(out[1]);
    EXPECT_EQ(second.fill, "#0072b2");
    EXPECT_EQ(second.stroke, (Stroke{"#222", std::nullopt, 1.0f}));
    const auto& third = only_child<prim::Polygon>(out[2]);
    // An empty text is a value and not a gap, so the fill stays empty instead of becoming the
    // layer's colour.
    EXPECT_EQ(third.fill, "");
    // Four corners tell the diamond from the layer's triangle, which is a polygon too.
    EXPECT_EQ(third.points.size(), 4u);
    EXPECT_EQ(third.stroke, (Stroke{"#000", std::nullopt, 1.0f}));

    // A black outline of the default width writes no stroke-width.
    BuiltPlot plot;
    plot.width = 600;
    plot.height = 300;
    plot.primitives = points_build(frame_of({{"x", number_column({1})}, {"y", number_column({1})}}), kPointsPanel, p);
    const std::string svg = plot_to_svg(plot);
    EXPECT_NE(svg.find("stroke=\"#000\""), std::string::npos) << svg;
    EXPECT_EQ(svg.find("stroke-width"), std::string::npos) << svg;
}

// The log panel's limits are exponents: 0 to 2 covers 1 to 100, so x = 10 lands in the middle at
// pixel 50. Rows 0 and 2 have no logarithm, row 3 is NaN and row 4 has an infinite y, which leaves
// row 1.
TEST(PointsMark, SkipsRowsTheAxesCannotPlace) {
    PanelFrame log_x = cartesian({0, 0, 100, 100}, 0, 2, 0, 10);
    log_x.x_transform = AxisTransform::Log10;
    const DataFrame data = frame_of({{"x", number_column({0, 10, -1, kPointsNaN, 100})},
                                     {"y", number_column({1, 2, 3, 4, std::numeric_limits<double>::infinity()})}});
    const auto out = points_build(data, log_x);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(group_of(out[0]).row_index, 1u);
    EXPECT_EQ(only_child<prim::Circle>(out[0]).cx, 50.0f);

    // A log axis whose domain reaches -infinity places nothing.
    log_x.x_min = -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(points_build(data, log_x).empty());
    // A frame without a y column gives an empty layer, not an error.
    EXPECT_TRUE(points_build(frame_of({{"x", number_column({1})}}), kPointsPanel).empty());
}

// {x} prints the value as it is and {y:.1} fixes one decimal, so y = 1 reads "1.0" while x = 0
// reads "0".
TEST(PointsMark, TooltipsHoverAndIds) {
    const DataFrame data = frame_of({{"x", number_column({0, 1, 2})}, {"y", number_column({1, 2, 3})}});
    HoverStyle hover;
    hover.fill = "#ff0";
    hover.size = 6;
    const auto out = mark::points::build(points_defaults(), data, kPointsPanel, 2, std::string("x={x} y={y:.1}"), hover);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(row_role(out[0]).tooltip, "x=0 y=1.0");
    EXPECT_EQ(row_role(out[2]).tooltip, "x=2 y=3.0");
    EXPECT_EQ(row_role(out[1]).hover, hover);
    const auto again = points_build(data, kPointsPanel);
    EXPECT_FALSE(row_role(again[0]).tooltip);
    EXPECT_FALSE(row_role(again[0]).hover);
    // Both builds draw the same three rows, yet the set must hold six ids: a serial identifies one
    // drawn row across all layers, not a row of the data.
    std::set<std::uint32_t> ids;
    for (const auto* list : {&out, &again}) {
        for (const Primitive& p : *list) ids.insert(*group_of(p).hover_serial);
    }
    EXPECT_EQ(ids.size(), 6u);
}

// Every shape, with and without a tooltip and a hover style, and with the
// per-row fill, stroke and shape columns: each drawn row is the shape on its
// own in a data-row group, exactly as the generic row wrapper builds it, and
// the groups take consecutive ids in row order.
TEST(PointsMark, EachRowIsItsShapeInADataRowGroup) {
    HoverStyle hover;
    hover.color = "#f00";
    hover.opacity = 0.5f;
    struct Case {
        std::string shape;
        std::optional<std::string> tooltip;
        std::optional<HoverStyle> hover;
        // Adds fill, stroke and shape columns with gaps, so that the layer's values and the rows'
        // own values both occur within one case.
        bool per_row_columns;
    };
    std::vector<Case> cases;
    for (const char* shape : {"circle", "square", "triangle", "triangle-down", "diamond", "plus", "cross", "times",
                              "star", "pentagon", "hexagon", "doughnut", "no-such-shape"}) {
        cases.push_back({shape, std::nullopt, std::nullopt, false});
        cases.push_back({shape, std::string("{x}: {y:.2}"), hover, false});
        cases.push_back({shape, std::nullopt, hover, true});
    }
    // Row 2 lacks an x and row 4 lacks a y, so rows 0, 1 and 3 are drawn. Row 3 lies near the
    // panel's corner but still inside it.
    const std::vector<double> xs = {0, 12.5, kPointsNaN, 99, 40};
    const std::vector<double> ys = {1, 2, 3, 49.5, kPointsNaN};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape + (c.tooltip ? " tooltip" : "") + (c.hover ? " hover" : "") +
                     (c.per_row_columns ? " per row" : ""));
        std::vector<std::pair<std::string, DataColumn>> columns = {{"x", number_column(xs)}, {"y", number_column(ys)}};
        const DataColumn::Texts fills = {"#123456", std::nullopt, "#000", "", "#abc"};
        const DataColumn::Texts strokes = {"none", "#222", std::nullopt, "#333", "#444"};
        const DataColumn::Texts shapes = {"star", std::nullopt, "plus", "doughnut", "square"};
        if (c.per_row_columns) {
            columns.push_back({"fill", text_column(fills)});
            columns.push_back({"stroke", text_column(strokes)});
            columns.push_back({"shape", text_column(shapes)});
        }
        PointsParams p = points_defaults();
        p.shape = c.shape;
        p.stroke = "#0a0a0a";
        p.stroke_width = 1.5f;
        p.alpha = 0.75f;
        DataFrame data;
        // The columns are moved into the frame; they are built anew for each case, so nothing is
        // reused after the move.
        for (auto& [name, column] : columns) data.insert(name, std::move(column));
        const auto out = mark::points::build(p, data, kPointsPanel, 4, c.tooltip, c.hover);

        const std::vector<std::size_t> drawn = {0, 1, 3};
        ASSERT_EQ(out.size(), drawn.size());
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            const std::size_t i = drawn[k];
            // Uses the panel's own mapping, so the test compares how a row is wrapped and styled
            // and not the scale arithmetic.
            const PlotPoint at = kPointsPanel.map(xs[i], ys[i]);
            // The second condition tests for a null entry, not for an empty text: row 3 keeps its
            // empty fill.
            const std::string fill = c.per_row_columns && fills[i] ? *fills[i] : p.fill;
            const std::string shape = c.per_row_columns && shapes[i] ? *shapes[i] : p.shape;
            const std::string stroke = c.per_row_columns && strokes[i] ? *strokes[i] : p.stroke;
            std::optional<std::string> tip;
            // The tooltip is expanded from the data values, not from the pixel positions.
            if (c.tooltip) tip = expand_tooltip(*c.tooltip, xs[i], ys[i], std::nullopt);
            Primitive expected = hoverable_row(draw_point_shape(fill, outline_stroke(stroke, p.stroke_width), shape,
                                                                at.x, at.y, p.size, p.alpha),
                                               tip, c.hover, 4, i);
            // Replaces the serial of the expected group with the first drawn row's serial plus k.
            // Rows 0, 1 and 3 must thus take consecutive serials, with no number used up by the
            // skipped row 2.
            std::get<prim::Group>(expected).hover_serial = *group_of(out[0]).hover_serial + k;
            EXPECT_EQ(out[k], expected) << "row " << i;
        }
    }
}

// A circle layer of 2500 rows: some x beyond the domain or NaN, sizes with
// non-positive and NaN entries, per-row fills and outlines with gaps. The
// last row is never drawn; a shapes column naming it a square keeps the
// layer in a group per row, so the same rows can be built both ways.
DataFrame points_large_frame(bool with_shapes) {
    constexpr std::size_t n = 2500;
    std::vector<double> xs, ys, sizes;
    DataColumn::Texts fills, strokes, shapes;
    for (std::size_t i = 0; i < n; ++i) {
        // x runs from -9.5 to 109.5 against a domain of 0 to 100, so some rows are dropped, some
        // are pinned to an edge and most lie inside. The last row is NaN whatever its index, which
        // is what keeps its square from being drawn.
        xs.push_back(i + 1 == n || i % 37 == 0 ? kPointsNaN : static_cast<double>(i % 120) - 10.0 + 0.5);
        ys.push_back(static_cast<double>((i * 7) % 60) - 5.0);
        sizes.push_back(i % 29 == 0 ? kPointsNaN : static_cast<double>((i * 3) % 50) - 4.0);
        static const char* const kFills[] = {"#aa3300", "#0033aa", "#33aa00"};
        // Gaps come every 11 rows and the colours repeat every 3. The periods share no factor, so
        // a gap falls on each colour in turn; 13 and 4 do the same for the strokes.
        fills.push_back(i % 11 == 0 ? std::nullopt : std::optional<std::string>(kFills[i % 3]));
        static const char* const kStrokes[] = {"#111111", "none", "#222222", ""};
        strokes.push_back(i % 13 == 0 ? std::nullopt : std::optional<std::string>(kStrokes[i % 4]));
        // One shape other than a circle is enough to keep the whole layer in groups, even though
        // its row is skipped.
        shapes.push_back(std::string(i + 1 == n ? "square" : "circle"));
    }
    DataFrame data = frame_of({{"x", number_column(xs)}, {"y", number_column(ys)}, {"size", number_column(sizes)},
                               {"fill", text_column(fills)}, {"stroke", text_column(strokes)}});
    if (with_shapes) data.insert("shape", text_column(shapes));
    return data;
}

std::string points_svg(std::vector<Primitive> primitives) {
    // The 600 by 300 canvas holds the test panel, which ends at pixel (500, 250).
    BuiltPlot plot;
    plot.width = 600;
    plot.height = 300;
    plot.primitives = std::move(primitives);
    return plot_to_svg(plot);
}

std::vector<HitRegion> points_hits_without_serials(const std::vector<Primitive>& primitives) {
    std::vector<HitRegion> hits;
    collect_hit_regions(primitives, hits);
    // Two builds number their rows differently, so the serials are levelled before regions are
    // compared.
    for (HitRegion& h : hits) h.hover_serial = 0;
    return hits;
}

// Primitives as built, their hover serials (taken from the process-wide
// counter) set to 0.
std::vector<Primitive> points_without_serials(std::vector<Primitive> primitives) {
    for (Primitive& p : primitives) {
        if (auto* group = std::get_if<prim::Group>(&p)) {
            // An absent serial stays absent, so the comparison still notices when one build
            // numbers its rows and the other does not.
            if (group->hover_serial) group->hover_serial = 0;
        } else if (auto* rows = std::get_if<prim::MarkerRows>(&p)) {
            // Marker rows store just the serial of their first row, so one assignment levels the
            // whole layer.
            rows->first_serial = 0;
        }
    }
    return primitives;
}

// A column of dates places its rows at their day numbers, exactly as the
// same days given as numbers do: a missing date is skipped as NaN is, the
// tooltips read the day numbers, on either axis, in a small layer of row
// groups and in a large one held as marker rows.
TEST(PointsMark, DateColumnsArePlacedAtTheirDayNumbers) {
    // The small count gives row groups and the large one marker rows, so both ways of building
    // read the date column.
    for (const std::size_t n : {std::size_t{40}, std::size_t{3000}}) {
        DataColumn::Dates dates;
        std::vector<double> days, others;
        for (std::size_t i = 0; i < n; ++i) {
            // Adds quarter days, so a date cut to a whole day would show: row 1 is day 19013.25.
            // The days also run past the domain's end at 19400, which brings the panel's edge into
            // play.
            const double day = 19000.0 + static_cast<double>((i * 13) % 420) + 0.25 * static_cast<double>(i % 4);
            const bool missing = i % 9 == 4;
            dates.push_back(missing ? std::nullopt : std::optional<double>(day));
            // The same row is missing in both columns, once as a null date and once as NaN.
            days.push_back(missing ? kPointsNaN : day);
            others.push_back(static_cast<double>(i % 50));
        }
        for (const bool dates_on_x : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (dates_on_x ? " rows, dates on x" : " rows, dates on y"));
            const PanelFrame panel = dates_on_x ? cartesian({100, 50, 400, 200}, 19000, 19400, 0, 50)
                                                : cartesian({100, 50, 400, 200}, 0, 50, 19000, 19400);
            // Takes the column by value, so each call can move its own copy into the frame.
            const auto frame = [&](DataColumn date_column) {
                return dates_on_x ? frame_of({{"x", std::move(date_column)}, {"y", number_column(others)}})
                                  : frame_of({{"x", number_column(others)}, {"y", std::move(date_column)}});
            };
            const std::optional<std::string> tooltip("{x} / {y}");
            const auto from_dates = mark::points::build(points_defaults(), frame(DataColumn{dates}), panel, 1,
                                                        tooltip, std::nullopt);
            const auto from_days = mark::points::build(points_defaults(), frame(number_column(days)), panel, 1,
                                                       tooltip, std::nullopt);
            // Two empty layers would compare equal, so this makes sure there is something to
            // compare.
            ASSERT_FALSE(from_days.empty());
            EXPECT_EQ(points_without_serials(from_dates), points_without_serials(from_days));
        }
    }
}

TEST(PointsMark, LargeCircleLayersHeldAsRowsDrawAsTheirGroups) {
    // The limits are exponents again: x from 0.1 to about 126 and y from about 0.32 to 63. Rows
    // whose x or y is not positive have no logarithm and drop out.
    PanelFrame log_panel = cartesian({100, 50, 400, 200}, -1, 2.1, -0.5, 1.8);
    log_panel.x_transform = AxisTransform::Log10;
    log_panel.y_transform = AxisTransform::Log10;
    PanelFrame flipped = kPointsPanel;
    flipped.flip = true;
    PanelFrame polar = kPointsPanel;
    polar.coord = CoordKind::Polar;
    polar.centre_x = 300;
    polar.centre_y = 150;
    polar.radius = 100;
    HoverStyle hover;
    hover.color = "#ff0000";
    hover.size = 8;
    struct Case {
        const char* name;
        PanelFrame panel;
        std::optional<std::string> tooltip;
        std::optional<HoverStyle> hover;
    } cases[] = {
        {"linear", kPointsPanel, std::nullopt, std::nullopt},
        {"log10 with a tooltip", log_panel, std::string("{x} / {y}"), std::nullopt},
        {"flipped with hover", flipped, std::nullopt, hover},
        {"polar with both", polar, std::string("{y}"), hover},
    };
    // Both frames hold the same rows. The shape column in the first forces a group per row;
    // without it the layer is held as marker rows.
    const DataFrame grouped_data = points_large_frame(true);
    const DataFrame held_data = points_large_frame(false);
    PointsParams params = points_defaults();
    params.alpha = 0.7f;
    params.stroke = "#444444";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Primitive> groups = mark::points::build(params, grouped_data, c.panel, 2, c.tooltip, c.hover);
        std::vector<Primitive> held = mark::points::build(params, held_data, c.panel, 2, c.tooltip, c.hover);
        // Guards against a comparison that passes because hardly any row was drawn.
        ASSERT_GT(groups.size(), 100u);
        ASSERT_EQ(held.size(), 1u);
        const auto& rows = std::get<prim::MarkerRows>(held[0]);
        // Both builds must skip the same rows, or the comparison row by row below would pair
        // different ones.
        ASSERT_EQ(rows.size(), groups.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Expands one held row into the group it stands for, so that it can be compared with
            // the group built directly.
            prim::Group expanded = marker_row_group(rows, k);
            prim::Group built = group_of(groups[k]);
            // Whether a serial exists is compared before both are set to 0, since its value must
            // differ between the two builds.
            EXPECT_EQ(expanded.hover_serial.has_value(), built.hover_serial.has_value());
            expanded.hover_serial = built.hover_serial = 0;
            ASSERT_EQ(Primitive(expanded), Primitive(built)) << "row " << k;
        }
        // Equal groups do not prove equal drawing, because the writer, the hit regions and the
        // hover data each read marker rows directly as well as groups.
        EXPECT_EQ(points_svg(held), points_svg(groups));
        EXPECT_EQ(points_hits_without_serials(held), points_hits_without_serials(groups));
        std::vector<HoverDatum> held_hover, group_hover;
        collect_hover_data(held, held_data, 2, held_hover);
        collect_hover_data(groups, grouped_data, 2, group_hover);
        EXPECT_EQ(held_hover, group_hover);
        // The single primitive must still count one mark for each drawn row.
        EXPECT_EQ(data_mark_count(held[0]), groups.size());

        // Clipped, moved and renumbered as a figure places a subplot.
        assign_clip_id(held, 5);
        assign_clip_id(groups, 5);
        for (auto* list : {&held, &groups}) {
            // The shift of 3.5 pixels is not a whole number, so positions rounded on the way would
            // show up in the SVG text.
            for (Primitive& p : *list) p = offset_clip_ids(translate_primitive(p, 3.5f, -2.0f), 100);
        }
        EXPECT_EQ(points_svg(held), points_svg(groups));
        EXPECT_EQ(points_hits_without_serials(held), points_hits_without_serials(groups));
    }
}

// A layer of many rows that all take the layer's own style is placed part by
// part side by side: its rows come out as the same layer gives them when a
// fill column names that style for every row, which places them one by one.
TEST(PointsMark, ManyRowsInTheLayersStyleArePlacedInTheirOrder) {
    // Far above the size at which a layer is held as rows, so that the work is split into parts.
    // The skipped rows make the parts yield different counts, which their joining must allow for.
    constexpr std::size_t n = 150000;
    std::vector<double> xs, ys, sizes;
    for (std::size_t i = 0; i < n; ++i) {
        // Missing, culled and pinned rows fall in every part.
        xs.push_back(i % 37 == 0 ? kPointsNaN : static_cast<double>(i % 120) - 10.0 + 0.5);
        // A y of 1e9 is finite but far outside the panel, so the row is culled by position and not
        // for being missing.
        ys.push_back(i % 5003 == 0 ? 1e9 : static_cast<double>((i * 7) % 60) - 5.0);
        sizes.push_back(i % 29 == 0 ? kPointsNaN : static_cast<double>((i * 3) % 50) - 4.0);
    }
    PointsParams params = points_defaults();
    params.stroke = "#444444";
    const DataFrame own_style =
        frame_of({{"x", number_column(xs)}, {"y", number_column(ys)}, {"size", number_column(sizes)}});
    DataFrame one_by_one = own_style;
    // Names the layer's own fill in every row, so the picture is the same while the column alone
    // sends the rows down the other path.
    one_by_one.insert("fill", text_column(DataColumn::Texts(n, params.fill)));
    // Run with and without a tooltip, since tooltip texts belong to rows and must stay in row
    // order too.
    for (const std::optional<std::string>& tooltip : {std::optional<std::string>(), std::optional<std::string>("{x}")}) {
        SCOPED_TRACE(tooltip.value_or("no tooltip"));
        const std::vector<Primitive> apart = mark::points::build(params, own_style, kPointsPanel, 2, tooltip, std::nullopt);
        const std::vector<Primitive> serial =
            mark::points::build(params, one_by_one, kPointsPanel, 2, tooltip, std::nullopt);
        ASSERT_EQ(apart.size(), 1u);
        ASSERT_EQ(serial.size(), 1u);
        // A copy, because its first serial is changed below.
        prim::MarkerRows got = std::get<prim::MarkerRows>(apart[0]);
        const prim::MarkerRows& want = std::get<prim::MarkerRows>(serial[0]);
        // At least half of the rows must be drawn and at least one skipped, or the order of the
        // parts would hardly be tested.
        ASSERT_GT(want.size(), n / 2);
        ASSERT_LT(want.size(), n);
        // Row numbers and markers are compared first, so that a failure shows which part differs
        // before the comparison of the whole.
        EXPECT_EQ(got.row_index, want.row_index);
        EXPECT_EQ(got.markers, want.markers);
        // The two builds took different serials, so this is levelled and everything else must
        // match exactly.
        got.first_serial = want.first_serial;
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace plotdsl
