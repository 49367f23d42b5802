// Ridgelines and given distributions on a 400 x 300 panel.
#include <gtest/gtest.h>

#include <limits>

#include "plotdsl/marks/dist.h"
#include "plotdsl/marks/ridgeline.h"
#include "plotdsl/tests/mark_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;

// 40 pixels per x unit, 100 per y unit.
const PanelFrame kRidgePanel = cartesian({0, 0, 400, 300}, 0, 10, 0, 3);

// With a single bin and no outline each ridge becomes one rectangle, so counting rectangles counts
// ridges.
RidgelineParams ridge_params() {
    RidgelineParams p;
    p.fill = "#66aa88";
    p.stroke = "none";
    p.bins = 1;
    return p;
}

std::vector<prim::Rect> ridges(const std::vector<double>& x, const std::vector<double>& y,
                               const RidgelineParams& p = ridge_params(), const PanelFrame& panel = kRidgePanel) {
    std::vector<prim::Rect> rects;
    for (const auto& prim : mark::ridgeline::build(p, frame_of({{"x", number_column(x)}, {"y", number_column(y)}}),
                                                   panel)) {
        rects.push_back(as<prim::Rect>(prim));
    }
    return rects;
}

TEST(RidgelineMark, RidgesByTheMillionth) {
    // 2.0000004 rounds to the same millionth as 2.0 and joins its ridge, while 2.000001 below is a
    // millionth away and starts its own.
    EXPECT_EQ(ridges({1, 5}, {2.0, 2.0000004}).size(), 1u);
    const auto two = ridges({5, 1}, {2.000001, 2.0});
    ASSERT_EQ(two.size(), 2u);
    // Ascending y: the ridge at 2.0 first, standing on its baseline.
    EXPECT_FLOAT_EQ(two[0].y + two[0].height, 100);
    // The row with a NaN y is dropped and the other still draws.
    EXPECT_EQ(ridges({1, 2}, {std::numeric_limits<double>::quiet_NaN(), 1}).size(), 1u);
}

// The tallest bar of a ridge is the overlap times the pixels per y unit: 1.4 * 100 = 140. Scaling
// by each ridge's own peak makes one row as tall as five, and a negative overlap draws nothing.
TEST(RidgelineMark, HeightsFromTheOverlapAndEachRidgesOwnPeak) {
    const struct {
        float overlap;
        float height;
    } cases[] = {{1.0f, 100}, {1.4f, 140}, {-1.0f, 0}};
    for (const auto& c : cases) {
        RidgelineParams p = ridge_params();
        p.overlap = c.overlap;
        // One row in the first ridge, five in the second: equal peaks.
        const auto out = ridges({1, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 1, 1}, p);
        if (c.height == 0) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FLOAT_EQ(out[0].height, c.height);
        EXPECT_FLOAT_EQ(out[1].height, c.height);
        // The ridge at y = 1 stands on pixel 200, so its top edge is that minus its height.
        EXPECT_FLOAT_EQ(out[1].y, 200 - c.height);
    }
    // Less than a pixel per y unit: one pixel per unit all the same.
    EXPECT_FLOAT_EQ(ridges({1, 2}, {0, 0}, ridge_params(), cartesian({0, 0, 400, 300}, 0, 10, 0, 1000))[0].height,
                    1.4f);
}

TEST(RidgelineMark, BarsGapsHolesAndOutlines) {
    RidgelineParams p = ridge_params();
    p.bins = 3;
    // Values 0, 0 and 3 in three bins of width 1: the middle bin is a hole.
    const auto out = ridges({0, 0, 3}, {1, 1, 1}, p);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].width, 40);
    EXPECT_FLOAT_EQ(out[0].x, 0);
    EXPECT_FLOAT_EQ(out[1].height, 70);  // half the peak count
    EXPECT_FALSE(out[0].stroke);
    // A gap far wider than the 40-pixel bin leaves a bar half a pixel wide instead of a negative
    // width.
    p.gap = 1000;
    const auto thin = ridges({0, 0, 3}, {1, 1, 1}, p);
    EXPECT_EQ(thin[0].width, 0.5f);
    EXPECT_FLOAT_EQ(thin[0].x + 0.25f, 20);  // still centred on its bin
    // The keyword is matched with its exact case: "none" turns the outline off, but "None" is
    // passed on as a colour.
    p.stroke = "None";
    const auto coloured = ridges({0, 0, 3}, {1, 1, 1}, p);
    ASSERT_TRUE(coloured[0].stroke);
    EXPECT_EQ(coloured[0].stroke->color, "None");
}

// 40 pixels per x unit; y = 0 at pixel 300, y = 1 at 150.
const PanelFrame kDistPanel = cartesian({0, 0, 400, 300}, 0, 10, 0, 2);

DistParams dist_params(double low, double high) {
    DistParams p;
    p.fill = "#3366cc";
    p.stroke = "none";
    p.ci_low = low;
    p.ci_high = high;
    // Reversed or equal probabilities give no interval. They are compared as floats, so two
    // doubles that differ by less than a float can show also count as equal.
    p.has_interval = static_cast<float>(high) > static_cast<float>(low);
    p.tail_alpha = 0.3f;
    return p;
}

// Eleven points at x = 10 down to 0, with equal weights by default. The order is reversed to make
// the mark sort them, so y[0] belongs to x = 10.
std::vector<Primitive> dist(const DistParams& p, std::vector<double> y = std::vector<double>(11, 1.0)) {
    std::vector<double> x;
    for (int i = 10; i >= 0; --i) x.push_back(i);  // descending rows
    return mark::dist::build(p, frame_of({{"x", number_column(x)}, {"y", number_column(y)}}), kDistPanel);
}

// An area has its curve points plus two corners on the baseline: 11 + 2 = 13 for the whole curve.
// Probabilities 0.2 and 0.8 fall at x = 2 and x = 8, so the interval has 7 + 2 = 9 vertices and
// each tail 3 + 2 = 5, with the boundary points shared. Without an interval, fill_under fills one
// whole area and fill_in_ci has no effect.
TEST(DistMark, IntervalsSplitTheArea) {
    const struct {
        const char* name;
        double low, high;
        bool under, in_ci;
        std::vector<std::size_t> area_sizes;  // vertices per area, in order
    } cases[] = {
        {"interval spans all", 0.025, 0.975, true, true, {13}},
        {"two tails", 0.2, 0.8, true, true, {5, 9, 5}},
        {"interval only", 0.2, 0.8, false, true, {9}},
        {"no interval, nothing under", 0.9, 0.1, false, true, {}},
        {"curve only", 0.2, 0.8, false, false, {}},
        {"reversed probabilities", 0.9, 0.1, true, true, {13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DistParams p = dist_params(c.low, c.high);
        p.fill_under = c.under;
        p.fill_in_ci = c.in_ci;
        const auto out = dist(p);
        // The extra primitive is the curve, which comes last and so is drawn over the areas.
        ASSERT_EQ(out.size(), c.area_sizes.size() + 1);
        for (std::size_t k = 0; k < c.area_sizes.size(); ++k) {
            EXPECT_EQ(as<prim::Polygon>(out[k]).points.size(), c.area_sizes[k]) << k;
        }
        const auto& curve = as<prim::Polyline>(out.back());
        ASSERT_EQ(curve.points.size(), 11u);
        EXPECT_EQ(curve.points.front(), (PlotPoint{0, 150}));  // sorted ascending
        EXPECT_EQ(curve.opacity, 1.0f);
    }
    // The areas run from left to right: left tail, interval, right tail. Only the tails take
    // tail_alpha.
    const auto tails = dist(dist_params(0.2, 0.8));
    const auto& left = as<prim::Polygon>(tails[0]);
    EXPECT_EQ(left.fill, "#3366cc");
    EXPECT_EQ(left.opacity, 0.3f);
    // The outline follows the curve to x = 2, at 2 * 40 = 80 pixels, and then drops to the
    // baseline at pixel 300.
    EXPECT_EQ(left.points[2], (PlotPoint{80, 150}));  // joined to the interval at x = 2
    EXPECT_EQ(left.points[3], (PlotPoint{80, 300}));
    EXPECT_EQ(as<prim::Polygon>(tails[1]).opacity, 1.0f);
}

TEST(DistMark, WeightsAndTooFewPoints) {
    // No positive weight: no interval, one area down to y = 0.
    const auto flat = dist(dist_params(0.2, 0.8), std::vector<double>(11, 0.0));
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(as<prim::Polygon>(flat[0]).points.size(), 13u);
    // The NaN row is dropped, and the one point left cannot make a curve, so nothing is drawn at
    // all.
    EXPECT_TRUE(mark::dist::build(dist_params(0.2, 0.8),
                                  frame_of({{"x", number_column({1, 2})},
                                            {"y", number_column({1, std::numeric_limits<double>::quiet_NaN()})}}),
                                  kDistPanel)
                    .empty());
    DistParams tinted = dist_params(0.2, 0.8);
    tinted.tail_fill = "#ff0000";
    tinted.linetype = "dashed";
    const auto out = dist(tinted);
    // tail_fill recolours the tails alone; the interval keeps the main fill.
    EXPECT_EQ(as<prim::Polygon>(out[0]).fill, "#ff0000");
    EXPECT_EQ(as<prim::Polygon>(out[1]).fill, "#3366cc");
    EXPECT_TRUE(as<prim::Polyline>(out.back()).stroke.dash);
}

}  // namespace
}  // namespace plotdsl
