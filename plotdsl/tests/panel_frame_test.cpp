/*
 * Checks how a PanelFrame turns data values into pixels: on plain, transformed, flipped and polar
 * axes, clamped and unclamped. Each test builds a frame from a pixel rectangle (left, top, width,
 * height) and a domain, then changes fields on that same frame, so later expectations depend on
 * the assignments above them. Pixel y grows downwards, so the domain's lowest y lands on the
 * rectangle's bottom edge.
 */
#include "plotdsl/scale/panel_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/tests/mark_helpers.h"

namespace plotdsl {
namespace {

using testing::cartesian;

constexpr double kPanelFrameNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PanelFrameMap, ClampsToThePanel) {
    const PanelFrame p = cartesian({50, 20, 100, 200}, 0, 10, 0, 4);
    struct Case {
        double x, y;
        float px, py;
    } cases[] = {
        {5, 2, 100, 120}, {20, 2, 150, 120}, {-1, 2, 50, 120},
        {0, 4, 50, 20},   {10, 0, 150, 220}, {2.5, -3, 75, 220},
        {2.5, 9, 75, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.map(c.x, c.y), (PlotPoint{c.px, c.py})) << c.x << " " << c.y;
    }
    // A degenerate domain maps to the middle.
    const PanelFrame flat = cartesian({50, 20, 100, 200}, 3, 3, 1, 1 + 1e-13);
    EXPECT_EQ(flat.map(-7, 1e9), (PlotPoint{100, 120}));
    // A value the transform cannot take goes to the bottom-left corner.
    EXPECT_EQ(p.map(kPanelFrameNaN, 1), (PlotPoint{50, 220}));
    // Infinity is not clamped to the top edge, and the usable x is dropped too: x = 1 alone would
    // give 60.
    EXPECT_EQ(p.map(1, kInf), (PlotPoint{50, 220}));
}

TEST(PanelFrameMap, Transforms) {
    // Domain bounds are in transformed units: log10 of 10 is 1, halfway through 0 to 2, hence
    // pixel 50.
    PanelFrame p = cartesian({0, 0, 100, 100}, 0, 2, 0, 1);
    p.x_transform = AxisTransform::Log10;
    EXPECT_EQ(p.map(10, 0.5), (PlotPoint{50, 50}));
    EXPECT_EQ(p.map(0, 0.5), (PlotPoint{0, 100}));   // log10 of 0
    EXPECT_EQ(p.map(-3, 0.5), (PlotPoint{0, 100}));
    p.x_transform = AxisTransform::Reverse;
    p.x_min = -2;
    p.x_max = 0;
    // Reverse negates, so 0.5 becomes -0.5, three quarters of the way from -2 to 0.
    EXPECT_EQ(p.map(0.5, 0.5), (PlotPoint{75, 50}));
    p.x_transform = AxisTransform::Sqrt;
    p.x_min = 0;
    p.x_max = 4;
    EXPECT_EQ(p.map(4, 0.5), (PlotPoint{50, 50}));
    EXPECT_EQ(p.map(-4, 0.5), (PlotPoint{0, 100}));

    const struct {
        AxisTransform t;
        double in, out;
    } values[] = {
        {AxisTransform::Linear, -2, -2}, {AxisTransform::Log10, 1000, 3}, {AxisTransform::Log2, 8, 3},
        {AxisTransform::Ln, 1, 0},       {AxisTransform::Log2, 0, -kInf}, {AxisTransform::Ln, kPanelFrameNaN, -kInf},
        {AxisTransform::Sqrt, 9, 3},     {AxisTransform::Reverse, 5, -5},
    };
    for (const auto& v : values) EXPECT_EQ(apply_transform(v.t, v.in), v.out) << axis_transform_name(v.t);
    // NaN equals nothing, itself included, so this case cannot join the table above.
    EXPECT_TRUE(std::isnan(apply_transform(AxisTransform::Sqrt, -1)));
}

TEST(PanelFrameMap, FlipExchangesTheAxes) {
    PanelFrame p = cartesian({0, 0, 100, 200}, 0, 10, 0, 4);
    p.flip = true;
    // y runs horizontally over the x domain, x vertically over the y domain.
    EXPECT_EQ(p.map(1, 5), (PlotPoint{50, 150}));
}

TEST(PanelFrameMap, Polar) {
    PanelFrame p = cartesian({0, 0, 200, 200}, 0, 4, 0, 10);
    p.coord = CoordKind::Polar;
    p.centre_x = 100;
    p.centre_y = 100;
    p.radius = 80;
    // The domain's start at full radius is straight above the centre.
    const PlotPoint top = p.map(0, 10);
    EXPECT_NEAR(top.x, 100, 1e-4);
    EXPECT_FLOAT_EQ(top.y, 20);
    // A quarter of the way round is right of the centre; angles grow
    // clockwise and wrap.
    EXPECT_EQ(p.map(1, 10), (PlotPoint{180, 100}));
    EXPECT_EQ(p.map(5, 10), (PlotPoint{180, 100}));
    // -3 of a 4-unit turn is three quarters anticlockwise, the same direction as 1.
    EXPECT_EQ(p.map(-3, 10), (PlotPoint{180, 100}));
    // Half a turn at half the radius: 40 pixels below the centre.
    const PlotPoint bottom = p.map(2, 5);
    EXPECT_NEAR(bottom.x, 100, 1e-4);
    EXPECT_FLOAT_EQ(bottom.y, 140);
    // Radii are clamped; a degenerate radial domain puts points on the rim.
    EXPECT_EQ(p.map(1, 50), (PlotPoint{180, 100}));
    EXPECT_EQ(p.map(1, -5), (PlotPoint{100, 100}));
    p.y_min = p.y_max = 3;
    EXPECT_EQ(p.map(1, 0), (PlotPoint{180, 100}));
}

TEST(PanelFrameMap, UnclampedLeavesThePanel) {
    const PanelFrame p = cartesian({50, 20, 100, 200}, 0, 10, 0, 4);
    EXPECT_EQ(p.map_unclamped(20, 2), (PlotPoint{250, 120}));
    // Half a domain below each minimum: 50 - 50 = 0 and 220 + 100 = 320.
    EXPECT_EQ(p.map_unclamped(-5, -2), (PlotPoint{0, 320}));
    EXPECT_EQ(p.map_unclamped(kPanelFrameNaN, 2), (PlotPoint{50, 220}));
    const PanelFrame flat = cartesian({50, 20, 100, 200}, 3, 3, 0, 4);
    // One degenerate axis brings back clamping on both: y = 8 stays at the top edge, 20.
    EXPECT_EQ(flat.map_unclamped(20, 8), flat.map(20, 8));
    PanelFrame flipped = p;
    flipped.flip = true;
    EXPECT_EQ(flipped.map_unclamped(20, 30), flipped.map(20, 30));
}

TEST(PanelFrameMap, OneCoordinateKeepsItsPlaceOnALogAxis) {
    PanelFrame p = cartesian({0, 0, 100, 100}, 0, 10, 0, 2);
    p.y_transform = AxisTransform::Log10;
    // Pairing x with y = 0 would fail here, since log10 of 0 sends the whole point to the corner,
    // at x = 0.
    EXPECT_EQ(p.x_pixel(5), 50);
    p.y_transform = AxisTransform::Linear;
    p.x_transform = AxisTransform::Ln;
    p.x_min = 0;
    p.x_max = 1;
    EXPECT_EQ(p.y_pixel(1), 50);
}

}  // namespace
}  // namespace plotdsl
