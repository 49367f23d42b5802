// The marks of parts and flows: pies and doughnuts, treemaps, waterfalls,
// candlesticks and OHLC bars, and streamgraphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/builder/layers.h"
#include "plotdsl/marks/candlestick.h"
#include "plotdsl/marks/pie.h"
#include "plotdsl/marks/stream.h"
#include "plotdsl/marks/treemap.h"
#include "plotdsl/marks/waterfall.h"
#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;
using testing::group_of;
using testing::only_child;
using testing::parse_layer;
using testing::row_role;

// Stands for a missing or unusable cell in the number columns below. NaN compares false with
// everything, so a plain sign test on a value need not catch it.
constexpr double kPartMarksNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kFont = "Test Sans";

// Goes through the real parser, so defaults that depend on the mark name are exercised too. The
// text in lines lands inside the [[layer]] table, so it must be whole key = value lines.
LayerSpec part_marks_layer_with(const std::string& mark, const std::string& lines = "") {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

// The points come from float trigonometry, so an exact comparison would fail on rounding. A
// thousandth of a pixel is far below any layout error worth catching.
void expect_point(PlotPoint p, float x, float y, float tolerance = 1e-3f) {
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

// ---- pie and doughnut

PieParams pie_params() {
    // The fill here is the fallback colour. A fill column in the data takes its place row by row,
    // as SkipsRowsThatAreNotPositive shows.
    PieParams p;
    p.fill = "#4060a0";
    return p;
}

const PanelFrame kPiePanel = cartesian({0, 0, 400, 300}, 0, 1, 0, 1);

// Calls the mark directly, without the layer defaults or a tooltip template. Tests that need those
// go through layers_build instead.
std::vector<Primitive> pie(const PieParams& p, DataFrame data) {
    return mark::pie::build(p, data, kPiePanel, kFont, 0, std::nullopt, std::nullopt);
}

// The wedge is the first child of a row's group, ahead of its texts. The result refers into p, so
// the primitive must outlive it.
const prim::Polygon& wedge(const Primitive& p) { return as<prim::Polygon>(group_of(p).children.at(0)); }

// The total is 4, so the rows take 90, 90 and 180 degrees. The wedges therefore start at 12, 3 and
// 6 o'clock, and the last one ends back at 12.
TEST(PieMark, WedgesClockwiseFromTwelve) {
    // Centre (200, 150), R = 138.
    const auto out = pie(pie_params(), frame_of({{"value", number_column({1, 1, 2})}}));
    ASSERT_EQ(out.size(), 3u);
    const auto& first = wedge(out[0]).points;
    expect_point(first.front(), 200, 12);
    // The centre is the last point, so the end of the arc is the one before it: 3 o'clock, at x =
    // 200 + 138.
    expect_point(first[first.size() - 2], 338, 150);
    expect_point(first.back(), 200, 150);  // the centre closes a pie wedge
    const auto& third = wedge(out[2]).points;
    expect_point(third.front(), 200, 288);
    // The bound leaves out the closing centre point. The small excess over 200 allows for rounding
    // at 6 and 12 o'clock, where x should be exactly 200.
    for (std::size_t i = 0; i + 1 < third.size(); ++i) EXPECT_LE(third[i].x, 200.001f) << i;  // the left half
    expect_point(third[third.size() - 2], 200, 12);

    PieParams turned = pie_params();
    // The angle is in degrees, clockwise from 12 o'clock, so the first wedge now starts at 3
    // o'clock.
    turned.start_angle = 90;
    // The point is passed by value, and the temporary vector lives until the whole statement ends,
    // so nothing dangles here.
    expect_point(wedge(pie(turned, frame_of({{"value", number_column({1, 1, 2})}}))[0]).points.front(), 338, 150);
}

// Rows that are negative, zero or NaN get no primitive and add nothing to the total. That leaves 3
// + 1 = 4, so row 0 spans 270 degrees and row 4 spans 90.
TEST(PieMark, SkipsRowsThatAreNotPositive) {
    const DataFrame data = frame_of({{"value", number_column({3, -1, 0, kPartMarksNaN, 1})},
                                     {"label", text_column({"a", "b", "c", "d", "e"})},
                                     {"fill", text_column({"#000000", "#111111", "#222222", "#333333", "#ffff00"})}});
    const auto out = pie(pie_params(), data);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(group_of(out[0]).row_index, 0u);
    // The index is the row in the source data, not the position among the drawn wedges: the second
    // wedge is row 4.
    EXPECT_EQ(group_of(out[1]).row_index, 4u);
    const auto& second = group_of(out[1]);
    EXPECT_EQ(wedge(out[1]).fill, "#ffff00");
    // The children are the wedge, the label and the value, in that order.
    ASSERT_EQ(second.children.size(), 3u);
    EXPECT_EQ(as<prim::Text>(second.children[1]).text, "e");
    // The text colour follows the wedge under it: dark on yellow here, white on black below.
    EXPECT_EQ(as<prim::Text>(second.children[1]).fill, "#1a1a1a");
    EXPECT_EQ(as<prim::Text>(second.children[2]).text, "1");
    EXPECT_EQ(as<prim::Text>(group_of(out[0]).children[1]).fill, "#ffffff");  // on black
    // The 270-degree wedge ends at 9 o'clock.
    const auto& big = wedge(out[0]).points;
    expect_point(big[big.size() - 2], 62, 150);
}

TEST(PieMark, NarrowWedgesAreNotLabelled) {
    // The first row has value 1, so its angle is 360 / (1 + share): 360 / 36 = 10 degrees and 360
    // / 24 = 15. The narrow wedge loses both its label and its value, which leaves one child.
    const struct {
        double share;
        std::size_t children;
    } cases[] = {{35, 1}, {23, 3}};  // 10 and 15 degrees
    for (const auto& c : cases) {
        const auto out = pie(pie_params(),
                             frame_of({{"value", number_column({1, c.share})}, {"label", text_column({"a", "b"})}}));
        EXPECT_EQ(group_of(out[0]).children.size(), c.children) << c.share;
    }
}

TEST(PieMark, RadiiAndTheSingleSlice) {
    PieParams ring = pie_params();
    // The inner radius is a fraction of R. A value of 2 is cut to 0.95, so the hole has a radius
    // of 131.1 and the ring keeps some thickness.
    ring.inner_radius = 2;  // at most 0.95 R
    const auto rings = pie(ring, frame_of({{"value", number_column({1, 1})}}));
    const auto& points = wedge(rings[0]).points;
    // A ring has no centre point. Its outline ends on the inner arc, so the last point gives the
    // inner radius.
    const PlotPoint inner = points.back();
    EXPECT_NEAR(std::hypot(inner.x - 200, inner.y - 150), 0.95 * 138, 1e-3);

    PieParams bare = pie_params();
    bare.show_values = false;
    const DataFrame one = frame_of({{"value", number_column({5})}, {"label", text_column({"all"})}});
    const auto disc = pie(bare, one);
    ASSERT_EQ(disc.size(), 1u);
    // A full turn starts and ends at the same place, so 121 points make 120 steps.
    EXPECT_EQ(wedge(disc[0]).points.size(), 122u);  // 121 outer points and the centre
    ASSERT_EQ(group_of(disc[0]).children.size(), 2u);
    const auto& label = as<prim::Text>(group_of(disc[0]).children[1]);
    // The label sits on the middle angle of its slice. For a full turn from 12 o'clock that is 6
    // o'clock, straight below the centre, at 0.6 R: y = 150 + 82.8.
    expect_point({label.x, label.y}, 200, 150 + 0.6f * 138);
    EXPECT_EQ(label.font_family, kFont);

    // The inner radius is not set here: it comes from read_params, which sees the mark name
    // doughnut.
    PieParams doughnut = mark::pie::read_params(part_marks_layer_with("doughnut"), LayerStyle{.fill = "#4060a0"});
    doughnut.show_values = false;
    const auto full_ring = pie(doughnut, one);
    // The outline runs along both arcs, 121 points on each, with no centre point.
    EXPECT_EQ(wedge(full_ring[0]).points.size(), 242u);
    const auto& ring_label = as<prim::Text>(group_of(full_ring[0]).children[1]);
    expect_point({ring_label.x, ring_label.y}, 200, 150 + 0.75f * 138);
}

TEST(PieMark, LayersDrawWhiteOutlinesAndFillTheTooltip) {
    // The data has no x column: {x} in the template stands for the slice's value, and .1 asks for
    // one decimal, so 6 reads as 6.0.
    const auto out = layers_build(part_marks_layer_with("pie", "tooltip = \"v={x:.1}\"\n"),
                                  frame_of({{"value", number_column({2, 6})}}), kPiePanel, PlotStyle{}, 0, nullptr,
                                  false);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_TRUE(wedge(out[0]).stroke);
    EXPECT_EQ(wedge(out[0]).stroke->color, "white");
    EXPECT_EQ(row_role(out[1]).tooltip, "v=6.0");
    const auto none = layers_build(part_marks_layer_with("pie", "stroke = \"\"\n"), frame_of({{"value", number_column({2})}}),
                                   kPiePanel, PlotStyle{}, 0, nullptr, false);
    EXPECT_FALSE(wedge(none[0]).stroke);
}

// ---- treemap

TEST(TreemapMark, SquarifiedLayout) {
    // The values sum to 24 over 240000 square pixels, so one unit is 10000. The two sixes fill a
    // column 120000 / 400 = 300 wide. In the 300 x 400 left over, 4 and 3 form a row 70000 / 300 =
    // 233.33 high, and 2, 2 and 1 share the remaining 166.67.
    const auto boxes = mark::treemap::squarify({6, 6, 4, 3, 2, 2, 1}, {0, 0, 600, 400});
    const PanelRect expected[] = {{0, 0, 300, 200},          {0, 200, 300, 200},         {300, 0, 171.43f, 233.33f},
                                  {471.43f, 0, 128.57f, 233.33f}, {300, 233.33f, 120, 166.67f}, {420, 233.33f, 120, 166.67f},
                                  {540, 233.33f, 60, 166.67f}};
    ASSERT_EQ(boxes.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(boxes[i].left, expected[i].left, 0.01) << i;
        EXPECT_NEAR(boxes[i].top, expected[i].top, 0.01) << i;
        EXPECT_NEAR(boxes[i].width, expected[i].width, 0.01) << i;
        EXPECT_NEAR(boxes[i].height, expected[i].height, 0.01) << i;
    }
}

TreemapParams treemap_params() {
    TreemapParams p;
    p.fill = "#1a1a1a";
    p.stroke = "none";
    return p;
}

// The plot domain is a dummy 0 to 1. The rectangle decides the layout, so each test picks its own
// size.
std::vector<Primitive> treemap(const TreemapParams& p, DataFrame data, PanelRect rect,
                               std::optional<std::string> tooltip = std::nullopt) {
    return mark::treemap::build(p, data, cartesian(rect, 0, 1, 0, 1), kFont, 2, tooltip, std::nullopt);
}

TEST(TreemapMark, LargestFirstWithInsetTiles) {
    // Three rows are positive, with a total of 6, so widths of 150, 100 and 50 share the 300
    // pixels in falling order of value. The largest value is in row 2, which therefore comes
    // first.
    const auto out = treemap(treemap_params(), frame_of({{"value", number_column({1, 2, 3, 0, -5, kPartMarksNaN})}}),
                             {0, 0, 300, 100});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(group_of(out[0]).row_index, 2u);
    const float widths[] = {150, 100, 50};
    float x = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& tile = only_child<prim::Rect>(out[i]);
        // Tiles are inset by 1.5 on every side, so width and height each shrink by 3. The running
        // x adds the full widths, because the inset does not move the neighbouring box.
        EXPECT_NEAR(tile.x, x + 1.5f, 1e-3);
        EXPECT_NEAR(tile.width, widths[i] - 3, 1e-3);
        EXPECT_NEAR(tile.height, 97, 1e-3);
        x += widths[i];
    }
    const auto thin = treemap(treemap_params(), frame_of({{"value", number_column({1})}}), {0, 0, 2, 100});
    // An inset of 1.5 on both sides would give a box 2 pixels wide a width of -1. The inset is
    // held to 0.49 of the width, 0.98, which leaves 0.04.
    EXPECT_NEAR(only_child<prim::Rect>(thin[0]).x, 0.98, 1e-5);
    EXPECT_NEAR(only_child<prim::Rect>(thin[0]).width, 0.04, 1e-5);
}

TEST(TreemapMark, LabelsWhereTheyFit) {
    const DataFrame data = frame_of({{"value", number_column({12.5})}, {"label", text_column({"A"})}});
    // With one row the tile's box is the whole panel, so the sizes here are box sizes. A label
    // needs more than 42 of width and more than 21.9 of height. The value needs more height than
    // the label: it is missing at 22 and present at 39.
    const struct {
        float width, height;
        std::size_t children;
    } cases[] = {{43, 22, 2}, {43, 39, 3}, {42, 39, 1}, {43, 21.9f, 1}};
    for (const auto& c : cases) {
        const auto out = treemap(treemap_params(), data, {0, 0, c.width, c.height});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(group_of(out[0]).children.size(), c.children) << c.width << " x " << c.height;
    }
    const auto both = treemap(treemap_params(), data, {0, 0, 43, 39});
    const auto& label = as<prim::Text>(group_of(both[0]).children[1]);
    const auto& value = as<prim::Text>(group_of(both[0]).children[2]);
    // With both texts shown, the pair straddles the middle of the box at 19.5: the label goes
    // above it and the value below.
    EXPECT_NEAR(label.y, 19.5f - 7.7f, 1e-4);
    EXPECT_NEAR(value.y, 19.5f + 9.1f, 1e-4);
    EXPECT_EQ(value.text, "12.5");
    EXPECT_EQ(label.fill, "#ffffff");  // on the dark fill
    EXPECT_EQ(treemap(treemap_params(), data, {0, 0, 43, 39}, "{x}").size(), 1u);
    EXPECT_EQ(row_role(treemap(treemap_params(), data, {0, 0, 43, 39}, "{x}")[0]).tooltip, "12.5");
    EXPECT_EQ(row_role(treemap(treemap_params(), data, {0, 0, 43, 39}, "{x:.2}")[0]).tooltip, "12.50");
    // Without a template the role carries no tooltip at all, rather than an empty one.
    EXPECT_FALSE(row_role(both[0]).tooltip);
}

// ---- waterfall

const PanelFrame kWaterfallPanel = cartesian({0, 0, 300, 200}, -0.5, 2.5, 0, 200);

WaterfallParams waterfall_params() {
    WaterfallParams p;
    p.show_values = true;
    return p;
}

// The panel gives 100 pixels to one unit of x and 1 pixel to one unit of y, so a level v lies at
// pixel 200 - v.
std::vector<Primitive> waterfall(const WaterfallParams& p, DataFrame data) {
    return mark::waterfall::build(p, data, kWaterfallPanel, PlotStyle{}, 0, std::nullopt, std::nullopt);
}

// Searches by type because the position varies: a connector line comes before the bar and a label
// after it. With no bar the test is marked as failed but goes on, so the fallback is static to
// keep the returned reference valid.
const prim::Rect& bar_of(const Primitive& p) {
    for (const auto& child : group_of(p).children) {
        if (const auto* r = std::get_if<prim::Rect>(&child)) return *r;
    }
    static const prim::Rect kNone;
    ADD_FAILURE() << "no bar";
    return kNone;
}

// A relative bar spans the total before and after its row: 100, then 20, takes the level from 100
// to 120, so the top is 200 - 120 = 80. Total and subtotal bars stand on zero and show the sum of
// the earlier rows. A subtotal's own y is absent from its bar but still counts later: 100 + 20 + 5
// + 10 = 135 puts the last top at 65.
TEST(WaterfallMark, FloatingBarsFromTheRunningTotal) {
    const struct {
        const char* name;
        std::vector<double> y;
        DataColumn::Texts measure;
        // top, height and colour of each bar
        std::vector<std::tuple<float, float, std::string>> bars;
    } cases[] = {
        {"relative", {100, 20, -30}, {}, {{100, 100, "#26a69a"}, {80, 20, "#26a69a"}, {80, 30, "#ef5350"}}},
        {"total", {100, 20, 0}, {"relative", "relative", "total"},
         {{100, 100, "#26a69a"}, {80, 20, "#26a69a"}, {80, 120, "#455a64"}}},
        {"subtotal", {100, 20, 5, 10}, {"relative", "relative", "subtotal", "relative"},
         {{100, 100, "#26a69a"}, {80, 20, "#26a69a"}, {80, 120, "#455a64"}, {65, 10, "#26a69a"}}},
        {"Total is relative", {100, 20, 5}, {"relative", "relative", "Total"},
         {{100, 100, "#26a69a"}, {80, 20, "#26a69a"}, {75, 5, "#26a69a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x;
        // A fourth row returns to x = 0, which keeps it inside the panel. It also shows that the
        // total follows row order and not x order.
        for (std::size_t i = 0; i < c.y.size(); ++i) x.push_back(double(i % 3));
        DataFrame data = frame_of({{"x", number_column(x)}, {"y", number_column(c.y)}});
        // Without the column every row counts as relative. With it, the words are matched by exact
        // case, so Total is treated as a relative change.
        if (!c.measure.empty()) data.insert("measure", text_column(c.measure));
        const auto out = waterfall(waterfall_params(), data);
        ASSERT_EQ(out.size(), c.bars.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto& bar = bar_of(out[i]);
            EXPECT_FLOAT_EQ(bar.y, std::get<0>(c.bars[i])) << i;
            EXPECT_FLOAT_EQ(bar.height, std::get<1>(c.bars[i])) << i;
            EXPECT_EQ(bar.fill, std::get<2>(c.bars[i])) << i;
            // The rows are one unit apart, 100 pixels, and a bar takes 0.8 of that.
            EXPECT_FLOAT_EQ(bar.width, 80);
        }
    }
}

TEST(WaterfallMark, ZeroBarsConnectorsAndLabels) {
    const auto zero = waterfall(waterfall_params(), frame_of({{"x", number_column({1})}, {"y", number_column({0})}}));
    ASSERT_EQ(zero.size(), 1u);
    // A change of zero has no extent, so the bar is held to one pixel to stay visible. Its label
    // takes the plus sign.
    EXPECT_FLOAT_EQ(bar_of(zero[0]).height, 1);
    const auto& label = as<prim::Text>(group_of(zero[0]).children.back());
    EXPECT_EQ(label.text, "+0");
    EXPECT_FLOAT_EQ(label.y, bar_of(zero[0]).y - 3);
    EXPECT_FLOAT_EQ(label.font_size, 12);

    WaterfallParams joined;
    joined.connector = true;
    // The NaN row is dropped without breaking the chain: the connector joins the bars on either
    // side of it, and the total stays at 10.
    const auto out =
        waterfall(joined, frame_of({{"x", number_column({0, 1, 2})}, {"y", number_column({10, kPartMarksNaN, 5})}}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(group_of(out[0]).children.size(), 1u);
    ASSERT_EQ(group_of(out[1]).children.size(), 2u);
    const auto& line = as<prim::Line>(group_of(out[1]).children[0]);
    // The line runs from the right edge of the first bar, 50 + 40 = 90, to the left edge of the
    // next drawn one, 250 - 40 = 210. It lies at the level they share, 200 - 10 = 190.
    EXPECT_FLOAT_EQ(line.x1, 90);
    EXPECT_FLOAT_EQ(line.x2, 210);
    EXPECT_FLOAT_EQ(line.y1, 190);
    EXPECT_FLOAT_EQ(line.y2, 190);
    EXPECT_EQ(line.stroke.dash, (std::vector<float>{4, 4}));
    EXPECT_EQ(group_of(out[1]).row_index, 2u);

    // A domain of no width counts as one unit wide: the bars stay finite.
    const auto narrow = mark::waterfall::build(
        WaterfallParams{}, frame_of({{"x", number_column({1, 2})}, {"y", number_column({5, 6})}}),
        cartesian({0, 0, 300, 200}, 3, 3, 0, 20), PlotStyle{}, 0, std::nullopt, std::nullopt);
    ASSERT_EQ(narrow.size(), 2u);
    // One unit is then the whole 300 pixels, and 0.8 of it is 240.
    EXPECT_FLOAT_EQ(bar_of(narrow[0]).width, 240);

    // The suffix is chosen before rounding, so 999.6 reads as 1000 and not 1K. Scaled values keep
    // one decimal unless it is zero: 1040 gives 1K, 1260 gives 1.3K.
    const struct {
        double value;
        const char* text;
    } labels[] = {{999.6, "+1000"}, {1000, "+1K"},      {1040, "+1K"},   {1260, "+1.3K"}, {2.5e9, "+2.5B"},
                  {1.26e6, "+1.3M"}, {2010, "+2K"},     {-45.6, "-46"},  {0, "+0"}};
    for (const auto& l : labels) EXPECT_EQ(mark::waterfall::waterfall_label(l.value), l.text) << l.value;
}

// ---- candlestick and OHLC

CandlestickParams candle_params() { return {}; }

DataFrame prices(std::vector<double> x, std::vector<double> open, std::vector<double> high, std::vector<double> low,
                 std::vector<double> close) {
    return frame_of({{"x", number_column(x)},
                     {"open", number_column(open)},
                     {"high", number_column(high)},
                     {"low", number_column(low)},
                     {"close", number_column(close)}});
}

// With the default domain, x lies at pixel (x - 1) * 100 and a price v at 200 - 2 * v.
std::vector<Primitive> candles(const CandlestickParams& p, DataFrame data, double x_min = 1, double x_max = 4) {
    return mark::candlestick::build(p, data, cartesian({0, 0, 300, 200}, x_min, x_max, 0, 100), 0, std::nullopt,
                                    std::nullopt);
}

// The body takes 0.6 of the smallest gap between x values, whatever the row order: a gap of 1 over
// 1 to 4 is 100 pixels, so 60. With no gap to measure, one unit is used: 30 pixels over 0 to 10,
// so 18. A domain of no width counts as one unit, 300 pixels, so 180.
TEST(CandlestickMark, BarWidths) {
    const struct {
        const char* name;
        std::vector<double> x;
        double x_min, x_max;
        float width;
    } cases[] = {
        {"gap 1 over 1 .. 4", {1, 2, 4}, 1, 4, 60},
        {"unsorted", {3, 1, 2}, 1, 4, 60},
        {"no gap", {5, 5, 5}, 0, 10, 18},
        {"one row", {5}, 0, 10, 18},
        {"zero-span domain", {1, 2}, 3, 3, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Equal prices keep the four price columns out of the picture, as the width depends on x
        // alone.
        const std::vector<double> ones(c.x.size(), 50);
        const auto out = candles(candle_params(), prices(c.x, ones, ones, ones, ones), c.x_min, c.x_max);
        ASSERT_EQ(out.size(), c.x.size());
        const auto& body = as<prim::Rect>(group_of(out[0]).children.at(1));
        EXPECT_TRUE(std::isfinite(body.width));
        EXPECT_FLOAT_EQ(body.width, c.width);
    }
}

TEST(CandlestickMark, WicksBodiesAndTicks) {
    // A NaN in any one price drops the row, here the high of row 1. Row 0 closes where it opened,
    // and row 2 falls from 30 to 20.
    const DataFrame data = prices({1, 2, 3}, {40, 10, 30}, {60, kPartMarksNaN, 40}, {20, 5, 10}, {40, 9, 20});
    const auto out = candles(candle_params(), data);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(group_of(out[1]).row_index, 2u);
    const auto& wick = as<prim::Line>(group_of(out[0]).children[0]);
    EXPECT_EQ(wick.stroke.color, "#888888");
    // The wick runs from the high to the low: 200 - 2 * 60 = 80 and 200 - 2 * 20 = 160.
    EXPECT_FLOAT_EQ(wick.y1, 80);
    EXPECT_FLOAT_EQ(wick.y2, 160);
    const auto& flat = as<prim::Rect>(group_of(out[0]).children[1]);
    EXPECT_EQ(flat.fill, "#26a69a");  // open = close is up
    // Equal open and close would give a body of no height, so it is held to one pixel, starting at
    // the price's own level, 200 - 2 * 40 = 120.
    EXPECT_FLOAT_EQ(flat.height, 1);
    EXPECT_FLOAT_EQ(flat.y, 120);
    EXPECT_EQ(as<prim::Rect>(group_of(out[1]).children[1]).fill, "#ef5350");

    CandlestickParams ohlc;
    // The same data now gives three lines per row and no body: high to low, open tick, close tick.
    ohlc.ohlc = true;
    const auto bars = candles(ohlc, data);
    ASSERT_EQ(group_of(bars[1]).children.size(), 3u);
    const auto& high_low = as<prim::Line>(group_of(bars[1]).children[0]);
    const auto& open_tick = as<prim::Line>(group_of(bars[1]).children[1]);
    const auto& close_tick = as<prim::Line>(group_of(bars[1]).children[2]);
    EXPECT_FLOAT_EQ(high_low.x1, 200);
    // A tick is half the body width, 30 pixels. The open points left from x = 200 and the close
    // points right, at their own price levels.
    EXPECT_FLOAT_EQ(open_tick.x1, 170);
    EXPECT_FLOAT_EQ(open_tick.x2, 200);
    EXPECT_FLOAT_EQ(open_tick.y1, 140);
    EXPECT_FLOAT_EQ(close_tick.x2, 230);
    EXPECT_FLOAT_EQ(close_tick.y1, 160);
    EXPECT_EQ(close_tick.stroke.color, "#ef5350");
    EXPECT_FLOAT_EQ(close_tick.stroke.width, 1.5f);
}

// ---- stream

const PanelFrame kStreamPanel = cartesian({0, 0, 100, 100}, 0, 2, -5, 5);

// Ten units over 100 pixels, with zero in the middle and y growing downwards.
float pixel_of(double v) { return static_cast<float>(50 - 10 * v); }

std::vector<Primitive> stream(DataFrame data) { return mark::stream::build(0.8f, data, kStreamPanel); }

// The stack is centred on zero at each x. The total is 2 + 4 = 6, so it runs from -3 to 3: A fills
// -3 to -1 and B fills -1 to 3. With a single x a band has two points, the upper edge first.
TEST(StreamMark, CentredStacks) {
    const auto out = stream(frame_of(
        {{"x", number_column({1, 1})}, {"y", number_column({2, 4})}, {"fill", text_column({"A", "B"})}}));
    ASSERT_EQ(out.size(), 2u);
    const auto& a = as<prim::Polygon>(out[0]);
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_FLOAT_EQ(a.points[0].y, pixel_of(-1));
    EXPECT_FLOAT_EQ(a.points[1].y, pixel_of(-3));
    const auto& b = as<prim::Polygon>(out[1]);
    EXPECT_FLOAT_EQ(b.points[0].y, pixel_of(3));
    EXPECT_FLOAT_EQ(b.points[1].y, pixel_of(-1));
    EXPECT_EQ(a.fill, "#e41a1c");
    EXPECT_EQ(b.fill, "#377eb8");
    EXPECT_FLOAT_EQ(a.opacity, 0.8f);
    EXPECT_FLOAT_EQ(a.stroke->width, 0.5f);
}

// The later row replaces the earlier one for the same series and x; the two are not summed. At x =
// 0 A is therefore 3, and the total with B is 4.
TEST(StreamMark, PinchesDuplicatesAndSeriesNames) {
    // B has no row at x = 1: it pinches there. A's second row at x = 0 wins.
    const auto out = stream(frame_of({{"x", number_column({0, 1, 0, 0})},
                                      {"y", number_column({1, 1, 1, 3})},
                                      {"fill", text_column({"A", "A", "B", "A"})}}));
    ASSERT_EQ(out.size(), 2u);
    const auto& b = as<prim::Polygon>(out[1]).points;  // hi(0), hi(1), lo(1), lo(0)
    ASSERT_EQ(b.size(), 4u);
    // A missing row counts as zero thickness, so both edges of B meet at x = 1 and the outline
    // still has a point for every x.
    EXPECT_FLOAT_EQ(b[1].y, b[2].y);
    const auto& a = as<prim::Polygon>(out[0]).points;
    EXPECT_FLOAT_EQ(a[0].y, pixel_of(1));    // total 4 at x = 0: A from -2 to 1
    EXPECT_FLOAT_EQ(a[3].y, pixel_of(-2));

    // A null fill falls into the series called "series", so the first two rows form one band and
    // the three rows give two.
    const auto named = stream(frame_of({{"x", number_column({0, 1, 1})},
                                        {"y", number_column({1, 1, 1})},
                                        {"fill", text_column({std::nullopt, "series", "B"})}}));
    EXPECT_EQ(named.size(), 2u);

    std::vector<double> x(9, 1), y(9, 1);
    DataColumn::Texts fills;
    for (int i = 0; i < 9; ++i) fills.push_back(std::string(1, char('a' + i)));
    const auto nine = stream(frame_of({{"x", number_column(x)}, {"y", number_column(y)}, {"fill", text_column(fills)}}));
    ASSERT_EQ(nine.size(), 9u);
    // The palette has eight colours and repeats, so the ninth series gets the first one again.
    EXPECT_EQ(as<prim::Polygon>(nine[8]).fill, "#e41a1c");
}

}  // namespace
}  // namespace plotdsl

namespace plotdsl {
namespace {

// Reads show_values from the document text. The label gives the row's change, -30, and not the
// total reached, 70.
TEST(WaterfallMark, LayersLabelTheirChanges) {
    const auto out = layers_build(parse_layer("[[layer]]\nmark = \"waterfall\"\nshow_values = true\n"),
                                  testing::frame_of({{"x", number_column({0, 1})}, {"y", number_column({100, -30})}}),
                                  kWaterfallPanel, PlotStyle{}, 0, nullptr, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(as<prim::Text>(group_of(out[0]).children.back()).text, "+100");
    EXPECT_EQ(as<prim::Text>(group_of(out[1]).children.back()).text, "-30");
}

}  // namespace
}  // namespace plotdsl
