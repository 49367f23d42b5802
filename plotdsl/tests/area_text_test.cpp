// Areas, ribbons, texts and labels on a 400 x 300 panel over x and y
// [0, 10]: 40 pixels per x unit, 30 per y unit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/marks/area.h"
#include "plotdsl/marks/text.h"
#include "plotdsl/tests/mark_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;
using testing::group_of;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Pixel y grows downwards, so a value pair lands at (40x, 300 - 30y): x 2, y 3 becomes (80, 210).
// The expected points below follow from this.
const PanelFrame kPanel = cartesian({0, 0, 400, 300}, 0, 10, 0, 10);

AreaParams area_params(bool smooth = false) {
    AreaParams p;
    p.fill = "#336699";
    p.smooth = smooth;
    return p;
}

// A void function, as the ASSERT macros require. A size mismatch returns from here before the loop
// can read past the shorter vector, but the calling test goes on.
void expect_points(const std::vector<PlotPoint>& got, const std::vector<PlotPoint>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
    }
}

std::vector<PlotPoint> area_points(const DataFrame& data, const PanelFrame& panel = kPanel) {
    const auto out = mark::area::build(area_params(), data, panel);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded by
    // hand. The empty result keeps out[0] from being read when nothing was built.
    if (out.size() != 1) {
        ADD_FAILURE() << "one polygon expected";
        return {};
    }
    return as<prim::Polygon>(out[0]).points;
}

// The polygon runs along the data in ascending x, then to the base under the last x and back to
// the base under the first. In the first case the two rows at x 1 merge into y 5, pixel 150, and
// with a single x left both base corners fall on (40, 300).
TEST(AreaMark, SortsSumsAndClosesOnTheBaseline) {
    const struct {
        const char* name;
        std::vector<double> x, y;
        std::vector<PlotPoint> points;
    } cases[] = {
        {"equal x summed", {1, 1}, {2, 3}, {{40, 150}, {40, 300}, {40, 300}}},
        {"descending x", {3, 2, 1}, {1, 2, 3}, {{40, 210}, {80, 240}, {120, 270}, {120, 300}, {40, 300}}},
        {"one row", {5}, {4}, {{200, 180}, {200, 300}, {200, 300}}},
        {"baseline below the data", {0, 10}, {5, 6}, {{0, 150}, {400, 120}, {400, 300}, {0, 300}}},
        {"non-finite rows skipped", {kNaN, 2, 4}, {1, 1, INFINITY}, {{80, 270}, {80, 300}, {80, 300}}},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, as the checks inside expect_points carry only the
        // point index.
        SCOPED_TRACE(c.name);
        expect_points(area_points(frame_of({{"x", number_column(c.x)}, {"y", number_column(c.y)}})), c.points);
    }
    // Without a "y" column there is nothing to draw, and the result is empty rather than an error.
    EXPECT_TRUE(mark::area::build(area_params(), frame_of({{"x", number_column({1})}}), kPanel).empty());
}

// Two points give a plain polygon even when smoothing is asked for; from three on the area becomes
// a path.
TEST(AreaMark, SmoothNeedsThreePoints) {
    const DataFrame two = frame_of({{"x", number_column({1, 2})}, {"y", number_column({1, 2})}});
    const auto straight = mark::area::build(area_params(true), two, kPanel);
    ASSERT_EQ(straight.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<prim::Polygon>(straight[0]));

    const DataFrame three = frame_of({{"x", number_column({1, 2, 3})}, {"y", number_column({1, 3, 2})}});
    const auto curved = mark::area::build(area_params(true), three, kPanel);
    const auto& path = as<prim::Path>(curved[0]);
    // Guards the index n - 3 below, which would wrap around for a shorter path because the size is
    // unsigned.
    ASSERT_GE(path.segments.size(), 3u);
    const auto n = path.segments.size();
    // Only the closing part is pinned: down to the base under the last x, 3 x 40 = 120, back to
    // the base under the first, then close. The curve segments before it are left open.
    EXPECT_EQ(path.segments[n - 3].kind, PathSeg::Kind::LineTo);
    EXPECT_FLOAT_EQ(path.segments[n - 3].v[0], 120);
    EXPECT_FLOAT_EQ(path.segments[n - 3].v[1], 300);
    EXPECT_EQ(path.segments[n - 2], PathSeg::line_to(40, 300));
    EXPECT_EQ(path.segments[n - 1].kind, PathSeg::Kind::Close);
    EXPECT_EQ(path.fill, "#336699");
    EXPECT_FALSE(path.stroke);
}

TEST(AreaMark, BaselineStaysAtTheBottomOfAReversedAxis) {
    // The range is given in transformed values: y 4 becomes -4, which is 6 of 10 units above -10,
    // so its pixel is 300 - 180 = 120.
    PanelFrame reversed = cartesian({0, 0, 400, 300}, 0, 10, -10, 0);
    reversed.y_transform = AxisTransform::Reverse;
    // y = 4 sits 120 pixels below the top; the base is the bottom edge.
    EXPECT_EQ(area_points(frame_of({{"x", number_column({5})}, {"y", number_column({4})}}), reversed),
              (std::vector<PlotPoint>{{200, 120}, {200, 300}, {200, 300}}));
}

// The colour and opacity given here are the layer's own, which the tests expect where a series
// brings no colour.
std::vector<Primitive> ribbon(const DataFrame& data) {
    return mark::ribbon::build(RibbonParams{"#cccccc", 0.5f}, data, kPanel);
}

TEST(RibbonMark, BandsInRowOrder) {
    // Not sorted by x: the band crosses itself.
    const auto crossing = ribbon(frame_of({{"x", number_column({0, 5, 2})},
                                           {"ymin", number_column({0, 0, 0})},
                                           {"ymax", number_column({1, 1, 1})}}));
    ASSERT_EQ(crossing.size(), 1u);
    // The upper edge follows the rows, x 0, 200, 80, and the lower edge returns through them
    // backwards, 80, 200, 0.
    EXPECT_EQ(as<prim::Polygon>(crossing[0]).points,
              (std::vector<PlotPoint>{{0, 270}, {200, 270}, {80, 270}, {80, 300}, {200, 300}, {0, 300}}));
    EXPECT_EQ(as<prim::Polygon>(crossing[0]).opacity, 0.5f);

    // A NaN ymin: the row adds to the upper edge only.
    const auto one_edge = ribbon(frame_of({{"x", number_column({0, 1})},
                                           {"ymin", number_column({kNaN, 0})},
                                           {"ymax", number_column({1, 1})}}));
    // Two upper points and one lower point: the outline need not have equal edges.
    EXPECT_EQ(as<prim::Polygon>(one_edge[0]).points, (std::vector<PlotPoint>{{0, 270}, {40, 270}, {40, 300}}));
}

TEST(RibbonMark, SeriesByFillInFirstAppearanceOrder) {
    const auto out = ribbon(frame_of({{"x", number_column({0, 1, 2, 3, 4, 5})},
                                      {"ymin", number_column({0, 0, 0, kNaN, 0, 0})},
                                      {"ymax", number_column({1, 1, 1, kNaN, 1, 1})},
                                      {"fill", text_column({"#aa0000", std::nullopt, "", "#00bb00", "#aa0000", ""})}}));
    // "#00bb00" has no finite row and draws nothing; missing and empty
    // texts form one band in the layer's colour.
    ASSERT_EQ(out.size(), 2u);
    // Rows 0 and 4 share this colour, and each row adds one upper and one lower point, so there
    // are 4 points. The band of missing and empty texts has rows 1, 2 and 5, hence 6.
    EXPECT_EQ(as<prim::Polygon>(out[0]).fill, "#aa0000");
    EXPECT_EQ(as<prim::Polygon>(out[0]).points.size(), 4u);
    EXPECT_EQ(as<prim::Polygon>(out[1]).fill, "#cccccc");
    EXPECT_EQ(as<prim::Polygon>(out[1]).points.size(), 6u);

    // A fill column longer than the others: that series draws no band.
    const auto longer = ribbon(frame_of({{"x", number_column({0, 1})},
                                         {"ymin", number_column({0, 0})},
                                         {"ymax", number_column({1, 1})},
                                         {"fill", text_column({"#aa0000", "#bb0000", "#bb0000"})}}));
    ASSERT_EQ(longer.size(), 1u);
    // "#bb0000" covers the complete row 1 as well as row 2, which has no x, and is dropped as a
    // whole. "#aa0000" has only row 0 and is still drawn.
    EXPECT_EQ(as<prim::Polygon>(longer[0]).fill, "#aa0000");
}

// Row 1 has no finite x, so the rows that can be drawn are 0, 2 and 3.
const DataFrame kThreeRows = frame_of({{"x", number_column({1, kNaN, 3, 4})}, {"y", number_column({1, 2, 3, 4})}});

TEST(TextMark, RowNumbersNudgeAndIds) {
    TextParams p;
    p.text_color = "#333333";
    const auto out = mark::text::build(p, kThreeRows, kPanel, "serif", 4, std::nullopt, std::nullopt);
    // The NaN row takes no element id; the others keep their row numbers.
    ASSERT_EQ(out.size(), 3u);
    // The frame has no "label" column, so each text is the number of its row in the frame, not its
    // place in the output.
    const char* names[] = {"0", "2", "3"};
    const std::uint64_t rows[] = {0, 2, 3};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& g = group_of(out[k]);
        EXPECT_EQ(g.row_index, rows[k]);
        EXPECT_EQ(g.layer_index, 4u);
        const auto& t = as<prim::Text>(g.children.at(0));
        EXPECT_EQ(t.text, names[k]);
        EXPECT_EQ(t.font_family, "serif");
        EXPECT_EQ(t.anchor, TextAnchor::Middle);
        EXPECT_EQ(t.baseline, TextBaseline::Middle);
    }
    // Serials are compared with each other because the starting value is not fixed here. Rows 0
    // and 2 differ by 1, so the skipped row used up no serial.
    EXPECT_EQ(*group_of(out[1]).hover_serial, *group_of(out[0]).hover_serial + 1);
    EXPECT_EQ(*group_of(out[2]).hover_serial, *group_of(out[1]).hover_serial + 1);

    for (const float nudge : {5.0f, -5.0f}) {
        p.nudge_y = nudge;
        const auto moved = mark::text::build(p, kThreeRows, kPanel, "serif", 4, std::nullopt, std::nullopt);
        // Row 0 has y 1, pixel 270. A positive nudge moves the text up, to 265 for 5, and a
        // negative one moves it down, to 275 for -5.
        EXPECT_EQ(as<prim::Text>(group_of(moved[0]).children[0]).y, 270.0f - nudge);
    }
}

TEST(LabelMark, BoxesFromBytesAndPadding) {
    LabelParams p;
    p.text_color = "#333333";
    p.background = "#ffffff";
    // The accented letter takes two bytes in UTF-8, as many as "ab", while being a single
    // character.
    const DataFrame data = frame_of({{"x", number_column({1, 2, 3})},
                                     {"y", number_column({1, 2, 3})},
                                     {"label", text_column({"\u00e9", "ab", std::nullopt})}});
    const auto out = mark::label::build(p, data, kPanel, "", 0, "{x}/{y}", std::nullopt);
    ASSERT_EQ(out.size(), 3u);
    const auto& accent = as<prim::Rect>(group_of(out[0]).children.at(0));
    const auto& plain = as<prim::Rect>(group_of(out[1]).children.at(0));
    // Equal widths show that the box is sized by the byte count and not by the number of
    // characters.
    EXPECT_EQ(accent.width, plain.width);
    // The text height of 13.333 plus a padding of 3 above and below.
    EXPECT_FLOAT_EQ(accent.height, 960.0f / 72.0f + 6.0f);  // 19.333
    // The box is centred on the data point, x 1 at pixel 40.
    EXPECT_FLOAT_EQ(accent.x, 40 - accent.width / 2);
    EXPECT_EQ(accent.radius, 2.0f);
    EXPECT_EQ(accent.fill, "#ffffff");
    EXPECT_FALSE(accent.stroke);
    // No text: an empty text on a box two paddings wide.
    EXPECT_EQ(as<prim::Text>(group_of(out[2]).children.at(1)).text, "");
    EXPECT_EQ(as<prim::Rect>(group_of(out[2]).children.at(0)).width, 6.0f);
    // The template is filled from the row's own values, and whole numbers appear without decimals.
    EXPECT_EQ(testing::row_role(out[1]).tooltip, "2/2");

    p.background.reset();
    const auto bare = mark::label::build(p, data, kPanel, "", 0, std::nullopt, std::nullopt);
    // Without a background the box is left out altogether, so the text moves from child 1 to child
    // 0.
    EXPECT_EQ(group_of(bare[0]).children.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<prim::Text>(group_of(bare[0]).children[0]));
}

}  // namespace
}  // namespace plotdsl
