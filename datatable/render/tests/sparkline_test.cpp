// Sparkline payloads read into charts, and the shapes a chart paints.
#include "datatable/render/sparkline.h"

#include "datatable/tests/settled_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace datatable::render {
namespace {

// Turns sparkline payload texts into specs, and specs into rectangles, lines, areas and markers
// whose geometry is checked by hand-worked numbers. A payload passes through spec_of and, for the
// shape tests, on to sparkline_shapes with a cell rectangle. Nearly all of those use kCell, so an
// expected y runs from 1 at the top to 21 at the bottom, with 11 half way. The two colours here
// are the fallbacks given to the parser; tests compare against them to tell a positive mark from a
// negative one.
const ui::Hsla kPos = ui::hsla(0.6f, 0.5f, 0.5f, 1);
const ui::Hsla kNeg = ui::hsla(0.0f, 0.65f, 0.55f, 1);

// Puts the marker bytes and tag in front of the kind, options and values, which are parted by
// bars. The bytes matter: the first case below has the same tag without them and is no chart.
std::string payload(const std::string& rest) { return "\xEE\x80\x80SPK1|" + rest; }

// The shape tests dereference this result unchecked, so their payloads must be ones that parse.
std::optional<SparklineSpec> spec_of(const std::string& text) { return parse_sparkline_spec(text, kPos, kNeg); }

// A 102 x 22 cell: the inner box is 100 x 20 from (1, 1).
const ui::Bounds kCell{{0, 0}, {102, 22}};

// An empty kind reads as a line, and case, outer spaces and the slash in a kind are ignored. An
// unknown kind gives no chart, and neither does a values part that is absent or holds no number at
// all, such as "x,,y".
TEST(SparklineText, WhichTextsAreCharts) {
    struct Case {
        std::string text;
        bool chart;
        sheetcore::SparklineKind::Kind kind = sheetcore::SparklineKind::Line;
    };
    const Case cases[] = {
        {"SPK1|line||1,2,3", false},
        {payload("line||1,2,3"), true, sheetcore::SparklineKind::Line},
        {payload("||1,2"), true, sheetcore::SparklineKind::Line},
        {payload("Column||1,2"), true, sheetcore::SparklineKind::Column},
        {payload(" WIN/LOSS ||1,-2"), true, sheetcore::SparklineKind::WinLoss},
        {payload("area||1,2"), true, sheetcore::SparklineKind::Area},
        {payload("pie||1,2"), false},
        {payload("line|"), false},
        {payload("line||"), false},
        {payload("line"), false},
        {payload("line||x,,y"), false},
    };
    for (const Case& c : cases) {
        const auto s = spec_of(c.text);
        EXPECT_EQ(s.has_value(), c.chart) << c.text;
        // The kind is compared only for expected charts; the other rows carry just the struct's
        // default.
        if (s && c.chart) EXPECT_EQ(s->kind.kind, c.kind) << c.text;
    }
    // The text-level entry point has to agree with the spec parser on what is a chart.
    EXPECT_FALSE(parse_sparkline_text(payload("pie||1,2"), kPos, kNeg).has_value());
    EXPECT_TRUE(parse_sparkline_text(payload("line||1,2"), kPos, kNeg).has_value());
}

TEST(SparklineText, ValuesAndOptions) {
    auto s = spec_of(payload("line| ymin=abc; ymax=10 |1,,3"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->ymin) << "a bad piece is dropped";
    EXPECT_EQ(s->ymax, 10.0) << "the others apply";
    // The empty piece between the commas keeps its place as a gap, so "1,,3" has three values and
    // later ones don't shift.
    ASSERT_EQ(s->values.size(), 3u);
    EXPECT_FALSE(s->values[1]);
    s = spec_of(payload("line|| 1,2"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->values[0]) << "a value is read as written: ' 1' is a gap";
    // The unknown name xyz is skipped without losing the two names before it.
    s = spec_of(payload("line|markers=first,last,xyz|1,5,2"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->marker_first && s->marker_last);
    EXPECT_FALSE(s->marker_minmax);
    // The values part keeps further bars.
    s = spec_of(payload("line||1,2|3"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->values.size(), 2u);
    EXPECT_FALSE(s->values[1]) << "'2|3' is one value, and no number";
}

TEST(SparklineShapes, LineWithAGapDrawsTwoDots) {
    // A gap breaks the line. Here it leaves single points on both sides, and a point without a
    // neighbour is painted as a 3 px dot instead of a line.
    const auto shapes = sparkline_shapes(*spec_of(payload("line||1,,3")), kCell);
    EXPECT_TRUE(shapes.lines.empty());
    ASSERT_EQ(shapes.rects.size(), 2u);
    for (const auto& r : shapes.rects) {
        EXPECT_FLOAT_EQ(r.bounds.width(), 3);
        EXPECT_FLOAT_EQ(r.bounds.height(), 3);
        EXPECT_FLOAT_EQ(r.radius, 1.5f);
    }
    // Slots of 100 / 3 px: the dots sit at the first and third centres.
    EXPECT_NEAR(shapes.rects[0].bounds.center().x, 1 + 0.5 * 100.0 / 3, 1e-4);
    // The gap still takes its slot, so the value 3 is centred in slot 2, at about 84.3, not in
    // slot 1.
    EXPECT_NEAR(shapes.rects[1].bounds.center().x, 1 + 2.5 * 100.0 / 3, 1e-4);
}

TEST(SparklineShapes, EqualValuesSitAtMidHeight) {
    // Equal values span no range to scale by, so this pins the mid-height result.
    const auto shapes = sparkline_shapes(*spec_of(payload("line||5,5,5")), kCell);
    ASSERT_EQ(shapes.lines.size(), 1u);
    for (const ui::Point& p : shapes.lines[0].points) EXPECT_FLOAT_EQ(p.y, 11) << "1 + 20 / 2";
}

TEST(SparklineShapes, ColumnsStandOnTheBottomEdge) {
    // The scale starts at zero, not at the smallest value: over 20 px, 3 fills the height and 2
    // gets 13.33 px. Scaled from 2, the first column would have no height.
    const auto shapes = sparkline_shapes(*spec_of(payload("column||2,3")), kCell);
    ASSERT_EQ(shapes.rects.size(), 2u);
    for (const auto& r : shapes.rects) EXPECT_FLOAT_EQ(r.bounds.bottom(), 21) << "the zero line is the bottom";
    EXPECT_FLOAT_EQ(shapes.rects[1].bounds.top(), 1) << "the largest reaches the top";
    EXPECT_NEAR(shapes.rects[0].bounds.height(), 20.0 * 2 / 3, 1e-4);
    EXPECT_FLOAT_EQ(shapes.rects[0].bounds.width(), 49) << "50 px slots less the 1 px gap";
}

TEST(SparklineShapes, WinLossSkipsZero) {
    // The zero adds no rectangle, so rects[1] belongs to the third value, -2.
    const auto shapes = sparkline_shapes(*spec_of(payload("winloss||1,0,-2")), kCell);
    ASSERT_EQ(shapes.rects.size(), 2u);
    EXPECT_FLOAT_EQ(shapes.rects[0].bounds.bottom(), 11) << "a win ends at the middle";
    EXPECT_EQ(shapes.rects[0].color, kPos);
    EXPECT_FLOAT_EQ(shapes.rects[1].bounds.top(), 11) << "a loss starts there";
    EXPECT_EQ(shapes.rects[1].color, kNeg);
    // Half of the inner height is 10 px, and the bar stops 1 px short of it.
    EXPECT_FLOAT_EQ(shapes.rects[1].bounds.height(), 9);
}

TEST(SparklineShapes, AreaFillsUnderItsLineAtAQuarterAlpha) {
    const auto shapes = sparkline_shapes(*spec_of(payload("area||1,3,2")), kCell);
    ASSERT_EQ(shapes.areas.size(), 1u);
    ASSERT_EQ(shapes.lines.size(), 1u);
    // Three value points and two more that close the shape along the bottom edge.
    EXPECT_EQ(shapes.areas[0].points.size(), 5u);
    EXPECT_FLOAT_EQ(shapes.areas[0].points.back().y, 21);
    EXPECT_FLOAT_EQ(shapes.areas[0].color.a, 0.25f);
}

TEST(SparklineShapes, Markers) {
    auto shapes = sparkline_shapes(*spec_of(payload("line|markers=first,last,xyz|1,5,2")), kCell);
    ASSERT_EQ(shapes.markers.size(), 2u) << "first and last";
    // The maximum 5 stands at indexes 2 and 4, the minimum 1 at 1 and 3. The maximum's marker
    // comes first in the list, at 1 + 4.5 * 20 = 91, and the minimum's second, at 31.
    shapes = sparkline_shapes(*spec_of(payload("line|markers=minmax|3,1,5,1,5")), kCell);
    ASSERT_EQ(shapes.markers.size(), 2u);
    const float slot = 100.0f / 5;
    EXPECT_NEAR(shapes.markers[0].bounds.center().x, 1 + 4.5f * slot, 1e-3) << "the last of equal maxima";
    EXPECT_NEAR(shapes.markers[1].bounds.center().x, 1 + 1.5f * slot, 1e-3) << "the first of equal minima";
    EXPECT_EQ(shapes.markers[1].color, kNeg);
    EXPECT_FLOAT_EQ(shapes.markers[0].bounds.width(), 4);
}

TEST(SparklineShapes, ATinyCellPaintsNothing) {
    const auto spec = *spec_of(payload("column||1,2,3"));
    // The width is ample; with 1 px taken off at top and bottom, only 1 px of height is left.
    const auto shapes = sparkline_shapes(spec, ui::Bounds{{0, 0}, {80, 3}});
    EXPECT_TRUE(shapes.rects.empty() && shapes.lines.empty() && shapes.areas.empty());
}

TEST(SparklineShapes, OptionColoursWin) {
    auto spec = *spec_of(payload("column|color=#00ff00;negcolor=#0000ff|1,-1"));
    const auto shapes = sparkline_shapes(spec, kCell);
    ASSERT_EQ(shapes.rects.size(), 2u);
    // The packed value holds red, green, blue and then alpha in the lowest byte, hence the
    // trailing ff.
    EXPECT_EQ(shapes.rects[0].color.to_rgba().to_u32(), 0x00ff00ffu);
    EXPECT_EQ(shapes.rects[1].color.to_rgba().to_u32(), 0x0000ffffu);
}

// Every y of the chart's shapes, in painting order: a bar's top and
// bottom, a dot's or a marker's centre, the points of areas and lines.
std::vector<float> shape_ys(const SparklineShapes& shapes) {
    std::vector<float> ys;
    for (const auto* rects : {&shapes.rects, &shapes.markers})
        for (const auto& r : *rects) {
            // A radius marks a dot or a marker. Its centre is what must lie in the box, since one
            // centred on the top edge reaches past it.
            if (r.radius > 0) {
                ys.push_back(r.bounds.center().y);
                continue;
            }
            ys.push_back(r.bounds.top());
            ys.push_back(r.bounds.bottom());
        }
    for (const auto* polys : {&shapes.areas, &shapes.lines})
        for (const auto& p : *polys)
            for (const ui::Point& pt : p.points) ys.push_back(pt.y);
    return ys;
}

// Values a sheet holds at the ends of the doubles' range, and bounds given
// the wrong way round: every point lies in the cell, none at NaN. The first
// charts come from SPARKLINE typed into a sheet, as a user makes them.
TEST(SparklineShapes, ExtremeValuesAndReversedBoundsStayInTheCell) {
    testing::SettledSheet sheet;
    // The span from -1E308 to 1E308 is 2E308, more than a double can hold, so a plain maximum
    // minus minimum would be infinite.
    sheet.type("A1", "1E308").type("A2", "-1E308").type("A3", "0");
    sheet.type("B1", "=SPARKLINE(A1:A3)").type("B2", "=SPARKLINE(A1:A3,\"column\")");
    sheet.type("B3", "=SPARKLINE(A1:A3,\"area\",\"markers=minmax\")");
    // The text the grid paints for a cell: its computed value.
    const auto painted = [&](std::string_view a1) {
        // A cell without a computed value gives an empty text, which then fails the spec assertion
        // in the loop.
        const auto it = sheet.table.content.cell_values->find(testing::at(a1));
        return it == sheet.table.content.cell_values->end()
                   ? std::string()
                   : it->second.display(*sheet.table.content.formula_result_strings);
    };
    // Empty ys means that only the range checks apply. In B2's row the zero still gets a 1 px bar,
    // from 10 to 11. For ymin=10;ymax=2 the pad of 5 gives 5 to 7, so 6 lies half way at 11 and 7
    // at the top.
    struct Case {
        std::string text;
        std::vector<float> ys;  // the line's points, or the bars' tops and bottoms
    } cases[] = {
        // 1E308 at the top, -1E308 at the bottom, 0 half way.
        {painted("B1"), {1, 21, 11}},
        {painted("B2"), {1, 11, 11, 21, 10, 11}},
        {painted("B3"), {}},
        // ymin=10;ymax=0 pads 5 around 10: 5 at the bottom, 15 at the top.
        {payload("line|ymin=10;ymax=0|5,10,15"), {21, 11, 1}},
        {payload("line|ymin=10;ymax=-100|5,10,15"), {21, 11, 1}},
        // Bounds reversed by less than the pad keep their padded range.
        {payload("line|ymin=10;ymax=2|6,7"), {11, 1}},
        {payload("line||1.7976931348623157E308,1.7976931348623157E308"), {}},
        {payload("column||-1.7976931348623157E308,1.7976931348623157E308"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto spec = spec_of(c.text);
        ASSERT_TRUE(spec);
        const SparklineShapes shapes = sparkline_shapes(*spec, kCell);
        const std::vector<float> ys = shape_ys(shapes);
        // Without this, a chart that painted nothing would pass the loop below.
        ASSERT_FALSE(ys.empty());
        for (float y : ys) {
            EXPECT_TRUE(std::isfinite(y));
            EXPECT_GE(y, 1);
            EXPECT_LE(y, 21);
        }
        for (const auto& l : shapes.lines)
            for (const ui::Point& p : l.points) EXPECT_TRUE(std::isfinite(p.x));
        if (c.ys.empty()) continue;
        // A chart with lines is compared by its first line's points alone, leaving out markers and
        // areas; a chart without lines is compared by all its collected ys.
        std::vector<float> got = shapes.lines.empty() ? ys : std::vector<float>{};
        if (!shapes.lines.empty())
            for (const ui::Point& p : shapes.lines[0].points) got.push_back(p.y);
        // Must stop the test on a mismatch, because the loop after it indexes both lists by the
        // same i.
        ASSERT_EQ(got.size(), c.ys.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ys[i], 1e-4) << i;
    }
}

}  // namespace
}  // namespace datatable::render
