// The marks drawn from stat frames (boxplot, density, smooth, survival) on
// a fixed 400 x 300 panel: primitive kinds, counts and coordinates.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "plotdsl/marks/boxplot.h"
#include "plotdsl/marks/density.h"
#include "plotdsl/marks/smooth.h"
#include "plotdsl/marks/survival.h"
#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;
using testing::group_of;
using testing::parse_layer;

constexpr double kStatMarksNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the parameters through the layer parser and the style resolution with a default PlotStyle,
// so the defaults checked below are the resolved ones and not values set by hand. The reader is a
// template argument, which lets one helper serve all four marks. Each entry of `lines` has to end
// with its own newline, as it is pasted into the layer text.
template <class Read>
auto stat_marks_params_of(const std::string& mark, const std::string& lines, Read read) {
    const LayerSpec layer = parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
    const PlotStyle style;
    return read(layer, resolve_layer_style(layer, style, 0));
}

// Any other primitive kind records a failure without ending the test, and the empty list then
// fails the caller's comparison too.
std::vector<PlotPoint> points_of(const Primitive& p) {
    if (const auto* poly = std::get_if<prim::Polygon>(&p)) return poly->points;
    if (const auto* line = std::get_if<prim::Polyline>(&p)) return line->points;
    ADD_FAILURE() << "no points in primitive " << p.index();
    return {};
}

// --- boxplot ---

// x from -0.5 to 3.5 (four units over 400 pixels), y from 0 to 10 over 300.
const PanelFrame kBoxPanel = cartesian({0, 0, 400, 300}, -0.5, 3.5, 0, 10);

// The box columns and the outlier columns are indexed separately: outlier row 1 lies at x = 2 and
// belongs to the third box, not the second. The second box has a NaN ymax and no fill, the third
// outlier has a NaN x, and outlier_fill is shorter than the other outlier columns, so one frame
// reaches each fallback.
DataFrame boxes() {
    return frame_of({{"x", number_column({0, 1, 2})},
                     {"ymin", number_column({1, 2, 0})},
                     {"lower", number_column({2, 3, 1})},
                     {"middle", number_column({3, 4, 2})},
                     {"upper", number_column({4, 5, 3})},
                     {"ymax", number_column({5, kStatMarksNaN, 4})},
                     {"fill", text_column({"#aa0000", std::nullopt, "#00aa00"})},
                     {"outlier_x", number_column({0, 2, kStatMarksNaN})},
                     {"outlier_y", number_column({9, 8, 1})},
                     {"outlier_fill", text_column({"#123456"})}});
}

TEST(BoxplotMark, BoxesWhiskersAndCaps) {
    const BoxplotParams p = stat_marks_params_of("boxplot", "fill = \"#eeeeee\"\n", mark::boxplot::read_params);
    EXPECT_EQ(p.stroke, "#333333");
    EXPECT_EQ(p.stroke_width, 2.0f);
    const auto out = mark::boxplot::build(p, boxes(), kBoxPanel, 3, std::string("{x}: {y}"), std::nullopt);
    // Three boxes, then the two finite outliers.
    ASSERT_EQ(out.size(), 5u);
    // The checks below rely on the order of the children: the box, the median, the lower and upper
    // whisker, then the caps with the upper one last.
    const prim::Group& first = group_of(out[0]);
    ASSERT_EQ(first.children.size(), 6u);
    // w = 400 / 4 x 0.7 = 70, hw = 35; the box runs from upper (4) to lower (2).
    const auto& box = as<prim::Rect>(first.children[0]);
    // The domain starts at -0.5 and one unit is 100 pixels, so x = 0 has its centre at 50.
    EXPECT_FLOAT_EQ(box.x, 50 - 35);
    EXPECT_FLOAT_EQ(box.width, 70);
    // Pixel y grows downwards with 30 pixels to a unit, so the top of the rectangle comes from the
    // larger value: upper = 4 gives 180, and lower = 2 gives 240, 60 further down.
    EXPECT_FLOAT_EQ(box.y, 300 - 4 * 30);
    EXPECT_FLOAT_EQ(box.height, 60);
    EXPECT_EQ(box.fill, "#aa0000");
    EXPECT_EQ(box.stroke, (Stroke{"#333333", std::nullopt, 2.0f}));
    const auto& median = as<prim::Line>(first.children[1]);
    EXPECT_FLOAT_EQ(median.x1, 15);
    EXPECT_FLOAT_EQ(median.x2, 85);
    EXPECT_FLOAT_EQ(median.y1, 210);
    const auto& lower_whisker = as<prim::Line>(first.children[2]);
    // The whisker starts on the box edge, lower = 2 at 240, and runs outwards to ymin = 1 at 270.
    EXPECT_FLOAT_EQ(lower_whisker.y1, 240);
    EXPECT_FLOAT_EQ(lower_whisker.y2, 270);
    const auto& upper_cap = as<prim::Line>(first.children[5]);
    // Caps 35 pixels long, 17.5 each side of the centre.
    EXPECT_FLOAT_EQ(upper_cap.x1, 50 - 17.5f);
    EXPECT_FLOAT_EQ(upper_cap.x2, 50 + 17.5f);
    EXPECT_FLOAT_EQ(upper_cap.y1, 150);
    // The frame has no y column, and {y} in the template shows the median, 3.
    EXPECT_EQ(testing::row_role(out[0]).tooltip, "0: 3");
    EXPECT_EQ(first.layer_index, 3u);

    // A missing fill entry takes the layer fill; a NaN ymax ends the upper
    // whisker and its cap on the panel's bottom edge.
    const prim::Group& second = group_of(out[1]);
    EXPECT_EQ(as<prim::Rect>(second.children[0]).fill, "#eeeeee");
    EXPECT_FLOAT_EQ(as<prim::Line>(second.children[3]).y2, 300);
    EXPECT_FLOAT_EQ(as<prim::Line>(second.children[5]).y1, 300);
    EXPECT_EQ(second.row_index, 1u);

    // One element id per box.
    std::set<std::uint32_t> ids;
    // Reading a serial that is absent throws and so fails the test, and the set would shrink below
    // three if two boxes shared one.
    for (int i = 0; i < 3; ++i) ids.insert(group_of(out[i]).hover_serial.value());
    EXPECT_EQ(ids.size(), 3u);

    // Outliers: their own fill where the short column has one, else the
    // layer fill (not the box's); a radius of outlier_size pixels.
    const auto& o1 = as<prim::Circle>(out[3]);
    EXPECT_FLOAT_EQ(o1.cx, 50);
    EXPECT_FLOAT_EQ(o1.cy, 300 - 9 * 30);
    EXPECT_EQ(o1.r, 2.0f);
    EXPECT_EQ(o1.fill, "#123456");
    // The outline of an outlier is 1 wide, independent of the stroke width of 2 used for the box.
    EXPECT_EQ(o1.stroke, (Stroke{"#333333", std::nullopt, 1.0f}));
    // This outlier is the one at x = 2, whose box is #00aa00, so the expected colour tells the
    // layer fill apart from the box's own.
    EXPECT_EQ(as<prim::Circle>(out[4]).fill, "#eeeeee");
}

TEST(BoxplotMark, WidthSpanAndOutlierFlag) {
    const BoxplotParams p = stat_marks_params_of("boxplot", "", mark::boxplot::read_params);
    // A domain narrower than one unit counts as one: w = 400 x 0.7.
    const auto narrow = mark::boxplot::build(p, boxes(), cartesian({0, 0, 400, 300}, 0, 0.5, 0, 10), 0,
                                             std::nullopt, std::nullopt);
    // Without the floor of one unit the width would be 400 / 0.5 x 0.7 = 560. Only the first box
    // is looked at, since x = 1 and x = 2 lie outside this domain.
    EXPECT_FLOAT_EQ(as<prim::Rect>(group_of(narrow[0]).children[0]).width, 280);
    EXPECT_FALSE(testing::row_role(narrow[0]).tooltip);

    // Only the boolean false and the text "false" switch the outliers off, leaving the three
    // boxes. The number 0 and the text "no" count as on, like an absent setting, and give the two
    // finite outliers as well.
    const struct {
        const char* lines;
        std::size_t primitives;
    } cases[] = {{"outliers = false\n", 3}, {"outliers = \"false\"\n", 3}, {"outliers = 0\n", 5},
                 {"outliers = \"no\"\n", 5}, {"", 5}};
    for (const auto& c : cases) {
        const auto out = mark::boxplot::build(stat_marks_params_of("boxplot", c.lines, mark::boxplot::read_params), boxes(),
                                              kBoxPanel, 0, std::nullopt, std::nullopt);
        EXPECT_EQ(out.size(), c.primitives) << c.lines;
    }
    DataFrame no_upper;
    // The loop reads a data member of a temporary frame, which keeps the whole frame alive until
    // the loop ends. If columns became a function returning a reference, the frame would have to
    // be stored in a variable first.
    for (const auto& [name, column] : boxes().columns) {
        if (name != "upper") no_upper.insert(name, column);
    }
    // The box needs its upper quartile column: without it nothing is drawn, not even the outliers,
    // whose columns are still there.
    EXPECT_TRUE(mark::boxplot::build(p, no_upper, kBoxPanel, 0, std::nullopt, std::nullopt).empty());
}

TEST(BoxplotMark, OutlierCategoriesTakeTheColoursOfTheirBoxes) {
    // As category colours leave a frame: "fill" holds colours, the texts sit
    // in "fill_category", and the outliers' own entries are categories.
    const DataFrame coloured = frame_of({{"x", number_column({0, 1})},
                                         {"ymin", number_column({1, 1})},
                                         {"lower", number_column({2, 2})},
                                         {"middle", number_column({3, 3})},
                                         {"upper", number_column({4, 4})},
                                         {"ymax", number_column({5, 5})},
                                         {"fill", text_column({"#0072b2", "#d55e00"})},
                                         {"fill_category", text_column({"a", "b"})},
                                         {"outlier_x", number_column({1, 0, 1})},
                                         {"outlier_y", number_column({9, 9, 0})},
                                         {"outlier_fill", text_column({"b", "a", "c"})}});
    const auto out = mark::boxplot::build(stat_marks_params_of("boxplot", "fill = \"#eeeeee\"\n", mark::boxplot::read_params),
                                          coloured, kBoxPanel, 0, std::nullopt, std::nullopt);
    ASSERT_EQ(out.size(), 5u);
    // The match goes by category and not by row: the first outlier is "b", found in the second
    // entry of fill_category, so it takes the second fill. Pairing by row would have given it
    // #0072b2.
    EXPECT_EQ(as<prim::Circle>(out[2]).fill, "#d55e00");
    EXPECT_EQ(as<prim::Circle>(out[3]).fill, "#0072b2");
    // A category no box has: the layer fill.
    EXPECT_EQ(as<prim::Circle>(out[4]).fill, "#eeeeee");
}

// --- density ---

// x from 0 to 4 over 400 pixels, density from 0 to 1 over 300.
const PanelFrame kStatMarksPanel = cartesian({0, 0, 400, 300}, 0, 4, 0, 1);

// The third row has a density but a NaN x, so it must vanish from the outline and leave the finite
// points on either side joined. Those land at (100, 240), (200, 120) and (300, 180).
DataFrame curve() {
    return frame_of({{"x", number_column({1, 2, kStatMarksNaN, 3})}, {"density", number_column({0.2, 0.6, 0.9, 0.4})}});
}

TEST(DensityMark, OneOutlineClosedAlongZero) {
    const DensityParams p = stat_marks_params_of("density", "fill = \"#abcdef\"\nstroke = \"#222222\"\n", mark::density::read_params);
    const auto out = mark::density::build(p, curve(), kStatMarksPanel);
    ASSERT_EQ(out.size(), 1u);
    const auto& poly = as<prim::Polygon>(out[0]);
    // The curve runs left to right, then the outline returns along density 0 at pixel 300 from the
    // last x to the first. Reversing the two baseline points would make the polygon cross itself.
    EXPECT_EQ(poly.points, (std::vector<PlotPoint>{{100, 240}, {200, 120}, {300, 180}, {300, 300}, {100, 300}}));
    EXPECT_EQ(poly.fill, "#abcdef");
    EXPECT_EQ(poly.stroke, (Stroke{"#222222", std::nullopt, 1.0f}));

    // One point: itself, then the baseline below it twice.
    const auto single = mark::density::build(p, frame_of({{"x", number_column({2})}, {"density", number_column({0.5})}}), kStatMarksPanel);
    EXPECT_EQ(points_of(single[0]), (std::vector<PlotPoint>{{200, 150}, {200, 300}, {200, 300}}));

    // Each case removes the outline by a different route: the word none in two spellings, a width
    // of 0 despite a colour, and no stroke setting at all. The filled polygon is still drawn.
    for (const char* lines : {"stroke = \"NONE\"\n", "stroke = \"None\"\n", "stroke = \"#222222\"\nstroke_width = 0\n", ""}) {
        const auto plain = mark::density::build(stat_marks_params_of("density", lines, mark::density::read_params), curve(), kStatMarksPanel);
        EXPECT_FALSE(as<prim::Polygon>(plain[0]).stroke) << lines;
    }
    EXPECT_TRUE(mark::density::build(p, frame_of({{"x", number_column({1})}, {"y", number_column({1})}}), kStatMarksPanel).empty());
}

TEST(DensityMark, ThresholdSplitsBelowAndAbove) {
    const std::string fills = "fill_below = \"#111111\"\nfill_above = \"#999999\"\n";
    // Both parts contain the split point u, so they meet without a gap. For 1.5 the density there
    // is 0.2 + 0.5 x (0.6 - 0.2) = 0.4, which is pixel 180. Expected parts and fills are listed
    // below first, then above.
    const struct {
        const char* threshold;
        std::vector<std::vector<PlotPoint>> parts;
        std::vector<std::string> fills;
    } cases[] = {
        // Between the first two points: u is interpolated half-way.
        {"1.5",
         {{{100, 240}, {150, 180}, {150, 300}, {100, 300}},
          {{150, 180}, {200, 120}, {300, 180}, {300, 300}, {150, 300}}},
         {"#111111", "#999999"}},
        // At or left of the first point: only the part above.
        {"0.5", {{{100, 240}, {100, 240}, {200, 120}, {300, 180}, {300, 300}, {100, 300}}}, {"#999999"}},
        // Right of all points: only the part below, ending on the last point repeated.
        {"9", {{{100, 240}, {200, 120}, {300, 180}, {300, 180}, {300, 300}, {100, 300}}}, {"#111111"}},
        // Equal to a point's x: that point belongs above, and u coincides with it.
        {"2",
         {{{100, 240}, {200, 120}, {200, 300}, {100, 300}}, {{200, 120}, {200, 120}, {300, 180}, {300, 300}, {200, 300}}},
         {"#111111", "#999999"}},
    };
    for (const auto& c : cases) {
        const auto out = mark::density::build(
            stat_marks_params_of("density", fills + "threshold_x = " + c.threshold + "\n", mark::density::read_params), curve(), kStatMarksPanel);
        // The counts must agree before the loop, which uses the index of the output to read the
        // expected parts and fills.
        ASSERT_EQ(out.size(), c.parts.size()) << c.threshold;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(points_of(out[i]), c.parts[i]) << c.threshold << " part " << i;
            EXPECT_EQ(as<prim::Polygon>(out[i]).fill, c.fills[i]) << c.threshold;
        }
    }
    // A text threshold is no threshold.
    EXPECT_EQ(mark::density::build(stat_marks_params_of("density", "threshold_x = \"2\"\n", mark::density::read_params), curve(), kStatMarksPanel)
                  .size(),
              1u);
}

// --- smooth ---

DataFrame fitted() {
    // Rows 0, 2 and 4 form the red group, row 1 the blue one, and row 3 has no stroke. The groups
    // are interleaved so that a part has to collect its rows from across the frame, and each NaN
    // affects one group only.
    return frame_of({{"x", number_column({0, 1, 2, 3, 4})},
                     {"y", number_column({0.5, 0.5, kStatMarksNaN, 0.5, 0.5})},
                     {"ymin", number_column({0.4, 0.4, 0.4, 0.4, 0.4})},
                     {"ymax", number_column({0.6, kStatMarksNaN, 0.6, 0.6, 0.6})},
                     {"stroke", text_column({"red", "blue", "red", std::nullopt, "red"})}});
}

TEST(SmoothMark, PartsWithBandAndLine) {
    const SmoothParams p = stat_marks_params_of("smooth", "stroke = \"#0000aa\"\n", mark::smooth::read_params);
    const auto out = mark::smooth::build(p, fitted(), kStatMarksPanel);
    // red, blue, then the missing stroke: band and line each.
    ASSERT_EQ(out.size(), 6u);
    const auto& red_band = as<prim::Polygon>(out[0]);
    EXPECT_EQ(red_band.fill, "red");
    EXPECT_FALSE(red_band.stroke);
    EXPECT_FLOAT_EQ(red_band.opacity, 0.2f);
    // The band follows ymax = 0.6 at pixel 120 to the right and comes back along ymin = 0.4 at
    // pixel 180. It keeps its points at x = 2 although y is NaN there, because band and line leave
    // out rows separately.
    EXPECT_EQ(red_band.points, (std::vector<PlotPoint>{{0, 120}, {200, 120}, {400, 120}, {400, 180}, {200, 180}, {0, 180}}));
    const auto& red_line = as<prim::Polyline>(out[1]);
    // The NaN y at x = 2 is passed over.
    EXPECT_EQ(red_line.points, (std::vector<PlotPoint>{{0, 150}, {400, 150}}));
    EXPECT_EQ(red_line.stroke, (Stroke{"red", std::nullopt, 1.0f}));
    // The blue row's NaN ymax leaves the upper edge only.
    EXPECT_EQ(as<prim::Polygon>(out[2]).points, (std::vector<PlotPoint>{{100, 180}}));
    // A row without a stroke falls back to the layer stroke, and with no layer fill the band takes
    // the same colour as its line.
    EXPECT_EQ(as<prim::Polyline>(out[5]).stroke.color, "#0000aa");
    EXPECT_EQ(as<prim::Polygon>(out[4]).fill, "#0000aa");

    const auto faded = mark::smooth::build(stat_marks_params_of("smooth", "alpha = 0.5\nfill = \"#cccccc\"\n", mark::smooth::read_params),
                                           fitted(), kStatMarksPanel);
    // The layer alpha multiplies the band's own opacity, 0.5 x 0.2 = 0.1, whereas the line takes
    // the alpha as it is. A layer fill replaces the group colour in the band.
    EXPECT_FLOAT_EQ(as<prim::Polygon>(faded[0]).opacity, 0.1f);
    EXPECT_EQ(as<prim::Polygon>(faded[0]).fill, "#cccccc");
    EXPECT_FLOAT_EQ(as<prim::Polyline>(faded[1]).opacity, 0.5f);

    for (const char* lines : {"se = \"false\"\n", "se = false\n"}) {
        const auto no_band = mark::smooth::build(stat_marks_params_of("smooth", lines, mark::smooth::read_params), fitted(), kStatMarksPanel);
        // One line per group remains. The blue group and the group without a stroke have a single
        // point each and still yield a polyline.
        ASSERT_EQ(no_band.size(), 3u) << lines;
        for (const Primitive& line : no_band) EXPECT_TRUE(std::holds_alternative<prim::Polyline>(line));
    }
    EXPECT_TRUE(mark::smooth::build(p, frame_of({{"x", number_column({})}, {"y", number_column({})}}), kStatMarksPanel).empty());
}

// --- survival ---

// Time 0 to 10 over 400 pixels, survival 0 to 1 over 300.
const PanelFrame kSurvivalPanel = cartesian({0, 0, 400, 300}, 0, 10, 0, 1);

TEST(SurvivalMark, StepCurvesInEitherRowOrder) {
    const SurvivalParams p = stat_marks_params_of("survival", "", mark::survival::read_params);
    // One time unit is 40 pixels. The curve holds its level until the next time and then drops
    // straight down: survival 1 runs on to x = 80, falls to 0.8 at pixel 60, holds until 200 and
    // falls to 0.5 at pixel 150.
    const std::vector<PlotPoint> want = {{0, 0}, {80, 0}, {80, 60}, {200, 60}, {200, 150}};
    for (const auto& order : {std::vector<double>{0, 2, 5}, std::vector<double>{5, 0, 2}}) {
        std::vector<double> y;
        // Survival is derived from the time, so each pair stays together when the rows are
        // shuffled. The second order passes only if the mark sorts by time before it builds the
        // steps.
        for (double x : order) y.push_back(x == 0 ? 1.0 : x == 2 ? 0.8 : 0.5);
        const auto out = mark::survival::build(p, frame_of({{"x", number_column(order)}, {"y", number_column(y)}}),
                                               kSurvivalPanel);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(points_of(out[0]), want);
        EXPECT_EQ(as<prim::Polyline>(out[0]).stroke.width, 1.5f);
    }
}

TEST(SurvivalMark, CensorTicksBandsAndGroups) {
    // The censor values 0.4 and 0.5 pin the boundary: the row at x = 4 with 0.4 still belongs to
    // the curve, while the row at x = 5 with 0.5 becomes a tick.
    const DataFrame table = frame_of({{"x", number_column({0, 2, 3, 4, 5, 1})},
                                      {"y", number_column({1.0, 0.8, 0.8, 0.5, 0.5, 1.0})},
                                      {"ymin", number_column({1.0, 0.7, 0.8, 0.3, 0.5, 1.0})},
                                      {"ymax", number_column({1.0, 0.9, 0.8, 0.7, 0.5, 1.0})},
                                      {"is_censor", number_column({0, 0, 1, 0.4, 0.5, 0})},
                                      {"stroke", text_column({"#1b9e77", "#1b9e77", "#1b9e77", "#1b9e77",
                                                              "#1b9e77", "#d95f02"})}});
    const auto plain = mark::survival::build(stat_marks_params_of("survival", "", mark::survival::read_params), table, kSurvivalPanel);
    // First group: curve (0, 2, 4), ticks at 3 and 5; then the second group's curve.
    ASSERT_EQ(plain.size(), 4u);
    // Three curve rows give one starting point and two more for each later step, 1 + 2 x 2 = 5. A
    // censor row counted as a step would add two.
    EXPECT_EQ(points_of(plain[0]).size(), 5u);
    const auto& tick = as<prim::Line>(plain[1]);
    EXPECT_FLOAT_EQ(tick.x1, 120);
    // The tick is 8 pixels tall and centred on the curve at its time: x = 3 is pixel 120 and
    // survival 0.8 is pixel 60.
    EXPECT_FLOAT_EQ(tick.y2 - tick.y1, 8);
    EXPECT_FLOAT_EQ((tick.y1 + tick.y2) / 2, 60);
    EXPECT_EQ(tick.stroke.color, "#1b9e77");
    EXPECT_FLOAT_EQ(as<prim::Line>(plain[2]).x1, 200);
    EXPECT_EQ(as<prim::Polyline>(plain[3]).stroke.color, "#d95f02");

    const auto banded = mark::survival::build(stat_marks_params_of("survival", "se = true\n", mark::survival::read_params), table,
                                              kSurvivalPanel);
    // The four primitives of the plain drawing plus one band, which comes before its curve so that
    // the curve is painted over it.
    ASSERT_EQ(banded.size(), 5u);
    const auto& band = as<prim::Polygon>(banded[0]);
    EXPECT_FLOAT_EQ(band.opacity, 0.18f);
    EXPECT_EQ(band.fill, "#1b9e77");
    // Each edge is stepped like the curve, so ymin and ymax contribute 5 points each. The censor
    // rows carry bounds too but stay out of the band.
    EXPECT_EQ(band.points.size(), 10u);
    // The second group's single row gives a band of two points: dropped.
    EXPECT_TRUE(std::holds_alternative<prim::Polyline>(banded[4]));
    const auto filled = mark::survival::build(stat_marks_params_of("survival", "se = true\nfill = \"#eeeeee\"\n", mark::survival::read_params),
                                              table, kSurvivalPanel);
    // As with smooth, a layer fill wins over the group colour for the band.
    EXPECT_EQ(as<prim::Polygon>(filled[0]).fill, "#eeeeee");
}

}  // namespace
}  // namespace plotdsl
