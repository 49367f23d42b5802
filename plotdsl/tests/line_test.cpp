/*
 * Builds line and spline marks from small in-memory tables and compares the returned primitives
 * with pixel positions worked out by hand. Most tests pass a fresh parameter set, a data frame and
 * the shared 80 by 80 panel to a mark's build function, then check how many primitives come back,
 * their order, points and stroke. The curve arithmetic is tested separately on bare points, so the
 * spline tests need only check row order, segment counts and end points.
 */
#include "plotdsl/marks/line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/tests/mark_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;

// Stands for a cell without a usable number; NaN compares unequal even to itself, so expected
// points must leave such rows out.
constexpr double kLineNaN = std::numeric_limits<double>::quiet_NaN();

// One unit is 10 pixels on both axes (eighths of the domain, exact in
// floats); y grows upwards from pixel 80.
const PanelFrame kLineMarkPanel = cartesian({0, 0, 80, 80}, 0, 8, 0, 8);

// Sets only the colour, so the width, cap and join that the tests expect are the mark's defaults.
LineParams line_params() {
    LineParams p;
    p.stroke = "#0072b2";
    return p;
}

SplineParams spline_params() {
    SplineParams p;
    p.stroke = "#0072b2";
    return p;
}

TEST(LineMark, RowOrderAndGaps) {
    const DataFrame data = frame_of({{"x", number_column({3, 2, 1, 0})}, {"y", number_column({1, kLineNaN, 3, 4})}});
    const auto out = mark::line::build(line_params(), data, kLineMarkPanel);
    ASSERT_EQ(out.size(), 1u);
    const auto& line = as<prim::Polyline>(out[0]);
    // Right to left as the rows go; the NaN row is joined over.
    EXPECT_EQ(line.points, (std::vector<PlotPoint>{{30, 70}, {10, 50}, {0, 40}}));
    EXPECT_EQ(line.stroke, (Stroke{"#0072b2", std::nullopt, 1.0f, LineCap::Butt, LineJoin::Miter}));
    EXPECT_FALSE(line.fill);

    // One usable point is a one-point line; rows past the shorter column
    // are ignored.
    const DataFrame single = frame_of({{"x", number_column({1, 2, 3})}, {"y", number_column({5})}});
    // Only the row (1, 5) has both values: x is 1 * 10 = 10 and y is 80 - 5 * 10 = 30.
    const auto one = mark::line::build(line_params(), single, kLineMarkPanel);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(as<prim::Polyline>(one[0]).points, (std::vector<PlotPoint>{{10, 30}}));
    // Without an x column the result is empty, not an error.
    EXPECT_TRUE(mark::line::build(line_params(), frame_of({{"y", number_column({1})}}), kLineMarkPanel).empty());
}

TEST(LineMark, SeriesByStrokeText) {
    const DataFrame data = frame_of({{"x", number_column({0, 1, 2, 3, 4, 5})},
                                     {"y", number_column({0, 1, 2, 3, 4, 5})},
                                     {"stroke", text_column({"#b", std::nullopt, "#a", "", "#b", "#c"})}});
    LineParams p = line_params();
    p.dash = std::vector<float>{6, 3};
    p.opacity = 0.5f;
    const auto out = mark::line::build(p, data, kLineMarkPanel);
    // Six rows make four series: #b has rows 0 and 4, the layer colour rows 1 and 3, #a row 2 and
    // #c row 5.
    ASSERT_EQ(out.size(), 4u);
    // First appearance order; missing and empty texts share the layer colour.
    EXPECT_EQ(as<prim::Polyline>(out[0]).stroke.color, "#b");
    EXPECT_EQ(as<prim::Polyline>(out[0]).points.size(), 2u);
    EXPECT_EQ(as<prim::Polyline>(out[1]).stroke.color, "#0072b2");
    EXPECT_EQ(as<prim::Polyline>(out[1]).points, (std::vector<PlotPoint>{{10, 70}, {30, 50}}));
    EXPECT_EQ(as<prim::Polyline>(out[2]).stroke.color, "#a");
    // The #c series has a single row and is still returned, carrying the layer's dash and opacity.
    EXPECT_EQ(as<prim::Polyline>(out[3]).stroke.dash, p.dash);
    EXPECT_EQ(as<prim::Polyline>(out[3]).opacity, 0.5f);
}

TEST(CatmullRom, ControlPoints) {
    const auto two = catmull_rom_segments({{0, 0}, {60, 30}});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], PathSeg::move_to(0, 0));
    // On the segment at one sixth and five sixths.
    EXPECT_EQ(two[1], PathSeg::cubic_to(10, 5, 50, 25, 60, 30));
    EXPECT_EQ(catmull_rom_segments({{4, 5}}), (std::vector<PathSeg>{PathSeg::move_to(4, 5)}));

    const auto three = catmull_rom_segments({{0, 0}, {60, 60}, {120, 0}});
    ASSERT_EQ(three.size(), 3u);
    // Each inner control point lies a sixth of the distance between its end point's two neighbours
    // away from that end point. At (60, 60) the neighbours are (0, 0) and (120, 0), giving an
    // offset of (20, 0) and the points (40, 60) and (80, 60). An outer end has no neighbour beyond
    // it and stands in for it: (60, 60) / 6 gives (10, 10).
    EXPECT_EQ(three[1], PathSeg::cubic_to(10, 10, 40, 60, 60, 60));
    EXPECT_EQ(three[2], PathSeg::cubic_to(80, 60, 110, 10, 120, 0));
}

TEST(SplineMark, SortsByXStably) {
    const DataFrame data = frame_of({{"x", number_column({6, 0, 3, 3, kLineNaN})}, {"y", number_column({0, 0, 6, 3, 1})}});
    const auto out = mark::spline::build(spline_params(), data, kLineMarkPanel);
    ASSERT_EQ(out.size(), 1u);
    const auto& path = as<prim::Path>(out[0]);
    // The NaN row is dropped, and the four remaining points give one move and three cubics. In a
    // cubic, v[4] and v[5] are the end point, so y 6 is checked as pixel 20 and y 3 as pixel 50.
    ASSERT_EQ(path.segments.size(), 4u);
    EXPECT_EQ(path.segments[0], PathSeg::move_to(0, 80));
    // Equal x keep row order: (3, 6) before (3, 3).
    EXPECT_EQ(path.segments[1].v[4], 30.0f);
    EXPECT_EQ(path.segments[1].v[5], 20.0f);
    EXPECT_EQ(path.segments[2].v[5], 50.0f);
    EXPECT_EQ(path.stroke, (Stroke{"#0072b2", std::nullopt, 2.0f}));

    // Two points are a straight line that keeps the dash pattern.
    SplineParams dashed = spline_params();
    dashed.dash = std::vector<float>{1.5f, 2.5f};
    const auto two = mark::spline::build(
        dashed, frame_of({{"x", number_column({5, 1})}, {"y", number_column({1, 1})}}), kLineMarkPanel);
    // With two points the result is a Polyline instead of a Path, and the rows are still sorted by
    // x, from 5, 1 to 1, 5.
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(as<prim::Polyline>(two[0]).points, (std::vector<PlotPoint>{{10, 70}, {50, 70}}));
    EXPECT_EQ(as<prim::Polyline>(two[0]).stroke.dash, dashed.dash);
    // One usable point draws nothing.
    EXPECT_TRUE(mark::spline::build(spline_params(),
                                    frame_of({{"x", number_column({1, kLineNaN})}, {"y", number_column({1, 2})}}), kLineMarkPanel)
                    .empty());
}

TEST(SplineMark, SeriesWithFewerThanTwoPointsAreSkipped) {
    const DataFrame data = frame_of({{"x", number_column({0, 1, 2, 3, 4})},
                                     {"y", number_column({0, 1, 2, 3, 4})},
                                     {"stroke", text_column({"#a", "#b", "#a", std::nullopt, ""})}});
    const auto out = mark::spline::build(spline_params(), data, kLineMarkPanel);
    // #b has only one row and disappears, whereas the line mark keeps such a series. The missing
    // and empty texts together make two points, enough for a series in the layer colour.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(as<prim::Polyline>(out[0]).stroke.color, "#a");
    EXPECT_EQ(as<prim::Polyline>(out[1]).stroke.color, "#0072b2");
    EXPECT_EQ(as<prim::Polyline>(out[1]).points, (std::vector<PlotPoint>{{30, 50}, {40, 40}}));
}

TEST(LineMark, SmoothDrawsASplineWithTheLineWidth) {
    LineParams p = line_params();
    p.smooth = true;
    const DataFrame data = frame_of({{"x", number_column({2, 0, 1})}, {"y", number_column({0, 0, 1})}});
    const auto out = mark::line::build(p, data, kLineMarkPanel);
    ASSERT_EQ(out.size(), 1u);
    // The width stays at the line's default of 1, not the spline's 2; three rows give one move and
    // two cubics.
    EXPECT_EQ(as<prim::Path>(out[0]).stroke->width, 1.0f);
    EXPECT_EQ(as<prim::Path>(out[0]).segments.size(), 3u);
}

TEST(LineMark, LogAxisOverZeroDrawsNoNonFinitePoint) {
    PanelFrame log_y = kLineMarkPanel;
    log_y.y_transform = AxisTransform::Log10;
    // Minus infinity is log10 of zero, the lower end of a log axis that starts at zero. The y
    // values have finite logs 0, 1 and 2, so it is the infinite span that leaves no row a finite
    // pixel, and both marks must return nothing.
    log_y.y_min = -std::numeric_limits<double>::infinity();
    const DataFrame data = frame_of({{"x", number_column({0, 1, 2})}, {"y", number_column({1, 10, 100})}});
    EXPECT_TRUE(mark::line::build(line_params(), data, log_y).empty());
    EXPECT_TRUE(mark::spline::build(spline_params(), data, log_y).empty());
}

}  // namespace
}  // namespace plotdsl
