// The violin mark on a 400 x 300 panel over x [0, 3] (133.33 pixels per
// unit, half width 46.67 at the default width) and y [0, 100] (3 pixels per
// unit).
#include "plotdsl/marks/violin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plotdsl/stats/kde_bandwidth.h"
#include "plotdsl/tests/mark_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;

// Builds violins from small x and y columns on one fixed panel and checks the shapes that come
// back, in pixels. The mark's tests go through violins(), which runs the build, and pick shapes
// out by kind with all_of_kind or by their position in the list. The positions rest on the draw
// order within a group: outline, quartile lines, whisker, box, median. Expected heights follow
// from the panel's scale, so a value y lands at 300 - 3y. The last test leaves the mark aside and
// checks the bandwidth rule directly.
const PanelFrame kViolinPanel = cartesian({0, 0, 400, 300}, 0, 3, 0, 100);
// The default width stands here as the literal 0.7 and is not read from ViolinParams, so a new
// default there has to be repeated here.
const float kHalf = 0.7f * (400.0f / 3.0f) * 0.5f;

ViolinParams violin_defaults() {
    ViolinParams p;
    p.fill = "#88aadd";
    p.stroke = "#333333";
    return p;
}

std::vector<Primitive> violins(const std::vector<double>& x, const std::vector<double>& y,
                               const ViolinParams& p = violin_defaults()) {
    return mark::violin::build(p, frame_of({{"x", number_column(x)}, {"y", number_column(y)}}), kViolinPanel);
}

// Copies the matches in draw order, so the result stays valid when the argument is a temporary,
// and index 0 belongs to the first group drawn.
template <class T>
std::vector<T> all_of_kind(const std::vector<Primitive>& out) {
    std::vector<T> found;
    for (const auto& p : out) {
        if (const auto* t = std::get_if<T>(&p)) found.push_back(*t);
    }
    return found;
}

// How far an outline reaches left and right of the column's centre.
std::pair<float, float> reach(const prim::Polygon& outline, float centre) {
    // Both ends start at the centre, so neither reach can be negative and a side without points
    // gives exactly 0.
    float lo = centre, hi = centre;
    for (const auto& pt : outline.points) {
        lo = std::min(lo, pt.x);
        hi = std::max(hi, pt.x);
    }
    return {centre - lo, hi - centre};
}

TEST(ViolinMark, GroupsByTheMillionthAndMinimumCounts) {
    // 1.0000004 rounds to the same millionth as 1.0 and joins its group; 1.000001 is a whole
    // millionth away and forms a second one.
    EXPECT_EQ(all_of_kind<prim::Polygon>(violins({1.0, 1.0000004, 1.0}, {10, 20, 30})).size(), 1u);
    EXPECT_EQ(all_of_kind<prim::Polygon>(violins({1.0, 1.000001, 1.0, 1.000001, 1.0, 1.000001},
                                                 {10, 20, 30, 40, 50, 60}))
                  .size(),
              2u);
    // A minimum of 0 or 1 still asks for two values: the last row has a minimum of 0 and one
    // value, and nothing is drawn.
    const struct {
        std::uint64_t min_n;
        std::size_t values;
        bool drawn;
    } cases[] = {{0, 2, true}, {1, 2, true}, {2, 2, true}, {3, 2, false}, {3, 3, true}, {0, 1, false}};
    for (const auto& c : cases) {
        ViolinParams p = violin_defaults();
        p.min_n = c.min_n;
        const std::vector<double> x(c.values, 1.0);
        std::vector<double> y;
        for (std::size_t i = 0; i < c.values; ++i) y.push_back(10.0 * static_cast<double>(i + 1));
        EXPECT_EQ(!violins(x, y, p).empty(), c.drawn) << c.min_n << " " << c.values;
    }
}

TEST(ViolinMark, EqualValuesGiveAFlatShape) {
    const auto out = violins({1, 1, 1}, {50, 50, 50});
    const auto& outline = as<prim::Polygon>(out.at(0));
    ASSERT_EQ(outline.points.size(), 160u);
    // The value 50 lies at 300 - 3 * 50 = 150. Equal values leave only the tiny floor bandwidth,
    // so the whole outline stays on that height while its width is still the full one.
    for (const auto& pt : outline.points) EXPECT_NEAR(pt.y, 150.0f, 1e-3f);
    EXPECT_NEAR(reach(outline, 400.0f / 3).second, kHalf, 1e-3f);
}

TEST(ViolinMark, ScalesAndSides) {
    // Group 1 is narrow (a tall peak), group 2 wide and counted twice.
    const std::vector<double> x = {1, 1, 1, 2, 2, 2, 2, 2, 2};
    const std::vector<double> y = {49, 50, 51, 10, 30, 50, 70, 90, 40};
    const float c1 = kViolinPanel.x_pixel(1), c2 = kViolinPanel.x_pixel(2);
    // Relies on the groups being drawn in ascending x: polygon 0 is measured from the centre of
    // group 1, polygon 1 from that of group 2.
    const auto half_widths = [&](ViolinScale scale) {
        ViolinParams p = violin_defaults();
        p.scale = scale;
        const auto polys = all_of_kind<prim::Polygon>(violins(x, y, p));
        return std::pair{reach(polys.at(0), c1).second, reach(polys.at(1), c2).second};
    };
    const auto [width1, width2] = half_widths(ViolinScale::Width);
    EXPECT_NEAR(width1, kHalf, 1e-3f);
    EXPECT_NEAR(width2, kHalf, 1e-3f);
    // Area scaling measures both groups against the one tallest peak, so narrow group 1 keeps the
    // full width and the flatter group 2 shrinks.
    const auto [area1, area2] = half_widths(ViolinScale::Area);
    EXPECT_NEAR(area1, kHalf, 1e-3f);
    EXPECT_LT(area2, 0.5f * kHalf);
    // Count scaling is the area width times the group's share of the largest count: 3 / 6 halves
    // group 1, 6 / 6 leaves group 2 as it was.
    const auto [count1, count2] = half_widths(ViolinScale::Count);
    EXPECT_NEAR(count1, 0.5f * kHalf, 1e-3f);  // 3 of at most 6 values
    EXPECT_NEAR(count2, area2, 1e-3f);

    for (const ViolinSide side : {ViolinSide::Left, ViolinSide::Right}) {
        ViolinParams p = violin_defaults();
        p.side = side;
        p.show_quantiles = true;
        p.show_box = true;
        const auto out = violins(x, y, p);
        const auto [to_left, to_right] = reach(as<prim::Polygon>(out.at(0)), c1);
        // Compared exactly: the closed side runs along the centre itself, with no rounding to
        // allow for.
        EXPECT_EQ(side == ViolinSide::Left ? to_right : to_left, 0.0f);
        EXPECT_GT(side == ViolinSide::Left ? to_left : to_right, 10.0f);
        // Quartile lines run from the centre outwards; the box stays centred.
        const auto& quartile = as<prim::Line>(out.at(1));
        EXPECT_EQ(side == ViolinSide::Left ? quartile.x2 : quartile.x1, c1);
        const auto& box = as<prim::Rect>(out.at(5));
        EXPECT_FLOAT_EQ(box.x + box.width / 2, c1);
    }
}

TEST(ViolinMark, QuartileLinesNeedTheGridStrictlyAroundThem) {
    ViolinParams p = violin_defaults();
    p.show_quantiles = true;
    // The floor bandwidth vanishes next to 1e10: the grid collapses onto the
    // quartiles, which then lie on its ends.
    EXPECT_EQ(all_of_kind<prim::Line>(violins({1, 1, 1}, {1e10, 1e10, 1e10}, p)).size(), 0u);
    // Quartiles interpolate between the sorted values: position 0.25 * 3 = 0.75 gives 20 + 0.75 *
    // 20 = 35, and position 1.5 gives 50.
    const auto lines = all_of_kind<prim::Line>(violins({1, 1, 1, 1}, {20, 40, 60, 80}, p));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FLOAT_EQ(lines[0].y1, 300 - 3 * 35);
    EXPECT_FLOAT_EQ(lines[1].y1, 300 - 3 * 50);
    EXPECT_EQ(lines[0].stroke.width, 1.0f);
}

TEST(ViolinMark, InnerBoxWhiskersOnDataValues) {
    ViolinParams p = violin_defaults();
    p.show_box = true;
    // The quartiles are 2, 3 and 4, so the IQR is 2 and the fences lie at -1 and 7. One line
    // serves as both whiskers, which makes four shapes with the outline, box and median.
    const auto out = violins({1, 1, 1, 1, 1}, {1, 2, 3, 4, 100}, p);
    ASSERT_EQ(out.size(), 4u);
    const auto& whisker = as<prim::Line>(out[1]);
    EXPECT_FLOAT_EQ(whisker.y1, 300 - 3 * 1);  // the minimum, not q1 - 1.5 IQR
    EXPECT_FLOAT_EQ(whisker.y2, 300 - 3 * 4);  // 100 lies beyond the fence
    EXPECT_EQ(whisker.stroke.color, "#222222");
    const auto& box = as<prim::Rect>(out[2]);
    EXPECT_FLOAT_EQ(box.y, 300 - 3 * 4);
    EXPECT_FLOAT_EQ(box.height, 6);
    // 133.33 * 0.08 is about 10.67 pixels, inside the limits of 3 and 14, so neither limit is
    // exercised here.
    EXPECT_FLOAT_EQ(box.width, std::clamp(400.0f / 3 * 0.08f, 3.0f, 14.0f));
    const auto& median = as<prim::Line>(out[3]);
    EXPECT_EQ(median.stroke.color, "#ffffff");
    EXPECT_EQ(median.stroke.width, 1.5f);
    EXPECT_FLOAT_EQ(median.y1, 300 - 3 * 3);
}

TEST(ViolinMark, JitterIsTheSameOnEveryBuild) {
    ViolinParams p = violin_defaults();
    p.show_points = true;
    p.jitter = 0.5f;
    const std::vector<double> x = {1, 1, 1, 1};
    const std::vector<double> y = {20, 30, 40, 50};
    const auto first = all_of_kind<prim::Circle>(violins(x, y, p));
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first, all_of_kind<prim::Circle>(violins(x, y, p)));
    // Without this check a jitter that moved all dots by the same amount would pass as well.
    EXPECT_NE(first[0].cx, first[1].cx);
    // A jitter of 0.5 allows half of the half width, about 23.3 pixels, to either side of the
    // centre.
    for (const auto& dot : first) EXPECT_LE(std::abs(dot.cx - 400.0f / 3), 0.5f * kHalf + 1e-3f);
    p.jitter = 0;
    for (const auto& dot : all_of_kind<prim::Circle>(violins(x, y, p))) EXPECT_FLOAT_EQ(dot.cx, 400.0f / 3);

    // A "none" stroke: no outline, the dots still drawn in that text.
    p.stroke = "none";
    const auto out = violins(x, y, p);
    EXPECT_FALSE(as<prim::Polygon>(out[0]).stroke);
    const auto dots = all_of_kind<prim::Circle>(out);
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_EQ(dots[0].fill, "none");
    EXPECT_EQ(dots[0].opacity, 0.6f);
}

TEST(KdeBandwidth, RuleOfThumbWithItsFloor) {
    const std::vector<double> values = {1, 2, 4, 8};
    const double mean = 3.75;
    double squares = 0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    const double sd = std::sqrt(squares / 3);
    const double iqr = (5.0 - 1.75) / 1.34;  // quartiles at positions 0.75 and 2.25
    // Here sd is about 3.10 and iqr about 2.43, so the iqr is the smaller and sets the bandwidth.
    // The comparison is exact: the factors keep this grouping because another one could change the
    // last bit.
    EXPECT_EQ(kde_bandwidth(values, 4, 1.0), std::pow(4.0, -0.2) * (0.9 * std::min(sd, iqr)) * 1.0);
    EXPECT_EQ(kde_bandwidth(std::vector<double>{3, 3, 3}, 3, 1.0), 1e-10);
    // One value: no deviation, a zero range: the floor, never NaN.
    EXPECT_EQ(kde_bandwidth(std::vector<double>{3}, 1, 1.0), 1e-10);
}

}  // namespace
}  // namespace plotdsl
