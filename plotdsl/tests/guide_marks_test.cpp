// The marks that guide the eye rather than plot rows one by one: reference
// lines, segments and spokes, arrows, callouts and highlighted regions, on
// a 400 x 300 panel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "plotdsl/marks/annotate.h"
#include "plotdsl/marks/arrow.h"
#include "plotdsl/marks/reference_lines.h"
#include "plotdsl/marks/segment.h"
#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;
using testing::group_of;
using testing::parse_layer;

// Feeds small layer texts or hand-filled parameter structs to each guide mark's build function and
// compares the primitives that come back with pixel positions worked out by hand. Most cases go
// from layer text through parse_layer, the resolved style and the mark's read_params into build,
// so parsing rules and geometry are checked together. The abline geometry and the segments skip
// the parsing and set their parameters directly. Pixel y grows downwards while data y grows
// upwards, so the low end of a plain y domain sits at pixel 300. NaN inputs stand for missing
// values and are expected to draw nothing.
constexpr double kGuideMarksNaN = std::numeric_limits<double>::quiet_NaN();
constexpr PanelRect kRect{0, 0, 400, 300};

// The pieces are joined as plain text with no escaping, so a mark name must not hold a quote, and
// each entry in lines needs its own newline. An empty lines string gives a layer with nothing but
// its mark, which is how the defaults are tested.
LayerSpec guide_marks_layer_with(const std::string& mark, const std::string& lines) {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

// The style comes from a default PlotStyle and a fixed index of 0, so the expected defaults in
// these tests do not depend on any plot-wide setting.
LayerStyle guide_marks_shared(const LayerSpec& layer) { return resolve_layer_style(layer, PlotStyle{}, 0); }

// Runs a mark's own read_params on a freshly parsed layer. The plain auto return type yields a
// value, not a reference, so the result does not refer to the local layer itself after it is
// destroyed.
template <class Read>
auto record(const std::string& mark, const std::string& lines, Read read) {
    const LayerSpec layer = guide_marks_layer_with(mark, lines);
    return read(layer, guide_marks_shared(layer));
}

// ASSERT_EQ leaves only this helper, which is why it returns void. On a wrong count out[0] is not
// touched, but the calling test carries on with its next check.
void expect_line(const std::vector<Primitive>& out, float x1, float y1, float x2, float y2) {
    ASSERT_EQ(out.size(), 1u);
    const auto& line = as<prim::Line>(out[0]);
    EXPECT_FLOAT_EQ(line.x1, x1);
    EXPECT_FLOAT_EQ(line.y1, y1);
    EXPECT_FLOAT_EQ(line.x2, x2);
    EXPECT_FLOAT_EQ(line.y2, y2);
}

// Bypasses read_params, so slopes and intercepts such as NaN or 1e-16 reach build exactly as
// given. Members not set here keep the defaults of AblineParams.
std::vector<Primitive> abline(double intercept, double slope, const PanelFrame& panel) {
    AblineParams p;
    p.stroke = "#000000";
    p.intercept = intercept;
    p.slope = slope;
    return mark::abline::build(p, panel);
}

// Each row gives the line, the top of the y domain and the expected ends in pixels. For
// "descending", y = 10 - 2x leaves through the bottom at x = 5, which is pixel 200 of 400. The two
// tiny slopes bracket the flatness threshold: a flat line outside the domain is moved to its edge,
// while a sloped one that misses it is dropped.
TEST(AblineMark, CutsTheLineToTheDomains) {
    const struct {
        const char* name;
        double intercept, slope, y_max;
        bool drawn;
        float x1, y1, x2, y2;
    } cases[] = {
        // Data (0, 0) to (5, 5) on x [0, 10], y [0, 5].
        {"defaults", 0, 1, 5, true, 0, 300, 200, 0},
        // Flat beyond the domain: along its top edge y = 10.
        {"flat above", 20, 0, 10, true, 0, 0, 400, 0},
        {"slope 1e-16 is flat", 20, 1e-16, 10, true, 0, 0, 400, 0},
        {"slope 1e-15 is not flat and misses", 20, 1e-15, 10, false, 0, 0, 0, 0},
        {"misses above", 100, 1, 10, false, 0, 0, 0, 0},
        // Data (0, 10) to (5, 0).
        {"descending", 10, -2, 10, true, 0, 0, 200, 300},
        {"NaN slope", 0, kGuideMarksNaN, 10, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = abline(c.intercept, c.slope, cartesian(kRect, 0, 10, 0, c.y_max));
        // The zeros in the rows that draw nothing are fillers, so these rows must leave the loop
        // before the coordinates are compared.
        if (!c.drawn) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        expect_line(out, c.x1, c.y1, c.x2, c.y2);
    }
}

// A flat line is clamped into the y domain, and that needs ordered ends. With the ends given as 10
// and 0, an intercept of 20 must land where an intercept of 10 does. If either end is NaN there is
// no edge to clamp to and nothing is drawn.
TEST(AblineMark, FlatLineWithUnorderedOrNaNDomainEnds) {
    // y min above y max: clamped between the smaller and the larger end.
    const auto swapped = abline(20, 0, cartesian(kRect, 0, 10, 10, 0));
    ASSERT_EQ(swapped.size(), 1u);
    EXPECT_EQ(as<prim::Line>(swapped[0]).y1, as<prim::Line>(abline(10, 0, cartesian(kRect, 0, 10, 10, 0))[0]).y1);
    EXPECT_TRUE(abline(20, 0, cartesian(kRect, 0, 10, 0, kGuideMarksNaN)).empty());
    EXPECT_TRUE(abline(20, 0, cartesian(kRect, 0, 10, kGuideMarksNaN, 10)).empty());
}

// The panel stores its domain in transformed units, while intercept and slope are in data units.
// The stored x ends 0 and 2 must become 1 and 100 before y = x is evaluated. At x = 1 the line is
// then at y = 1, or 300 - 3 = 297 pixels, and at x = 100 it reaches the top.
TEST(AblineMark, DomainEndsAreTakenBackToDataOnTransformedAxes) {
    // x on log10 over 1 ... 100: y = x runs corner to corner of y [0, 100].
    PanelFrame log_x = cartesian(kRect, 0, 2, 0, 100);
    log_x.x_transform = AxisTransform::Log10;
    expect_line(abline(0, 1, log_x), 0, 297, 400, 0);

    // A reversed y axis (stored negated) gives the same cut as a plain one
    // drawn upside down.
    PanelFrame reversed = cartesian(kRect, 0, 10, -10, 0);
    reversed.y_transform = AxisTransform::Reverse;
    // In data terms the line falls from y = 10 at x = 0 to y = 0 at x = 5. Stored negated, these
    // are -10, the bottom edge, and 0, the top edge, so on screen it rises from (0, 300) to (200,
    // 0).
    expect_line(abline(10, -2, reversed), 0, 300, 200, 0);
}

TEST(ReferenceLines, HorizontalAndVerticalAcrossThePanel) {
    const PanelFrame panel = cartesian(kRect, 0, 10, 0, 10);
    // "yintercept" given as a text reads as absent: y = 0, the bottom edge.
    expect_line(mark::hline::build(record("hline", "yintercept = \"5\"\n", mark::hline::read_params), panel), 0,
                300, 400, 300);
    expect_line(mark::hline::build(record("hline", "yintercept = 5\n", mark::hline::read_params), panel), 0, 150,
                400, 150);
    expect_line(mark::vline::build(record("vline", "xintercept = 2.5\n", mark::vline::read_params), panel), 100, 0,
                100, 300);
    EXPECT_TRUE(mark::vline::build(record("vline", "xintercept = nan\n", mark::vline::read_params), panel).empty());

    // Returns the drawn stroke width, or -1 when nothing was drawn, so an empty result fails the
    // comparison instead of being indexed. The mark name is turned into a std::string because ==
    // on two char pointers would compare addresses.
    const auto width = [&](const char* mark, const char* lines) -> float {
        const LayerSpec layer = guide_marks_layer_with(mark, lines);
        const LayerStyle style = guide_marks_shared(layer);
        const auto out = std::string(mark) == "abline" ? mark::abline::build(mark::abline::read_params(layer, style), panel)
                                                       : mark::hline::build(mark::hline::read_params(layer, style), panel);
        return out.empty() ? -1.0f : as<prim::Line>(out[0]).stroke.width;
    };
    // For hline, stroke_width wins and linewidth is read only when stroke_width is absent. A
    // stroke_width of the wrong type still counts as present: it blocks linewidth and leaves the
    // default of 1. The abline mark reads linewidth alone.
    EXPECT_EQ(width("hline", "yintercept = 5\nstroke_width = 3\nlinewidth = 5\n"), 3.0f);
    EXPECT_EQ(width("hline", "yintercept = 5\nlinewidth = 5\n"), 5.0f);
    EXPECT_EQ(width("hline", "yintercept = 5\nstroke_width = \"thin\"\nlinewidth = 5\n"), 1.0f);
    EXPECT_EQ(width("abline", "stroke_width = 3\n"), 1.0f);
    EXPECT_EQ(width("abline", "linewidth = 2\n"), 2.0f);
}

// 10 pixels per x unit, y = 0 at pixel 150.
const PanelFrame kLinePanel = cartesian(kRect, 0, 40, -1, 1);

// The stroke is a distinctive colour so that the head's fill can be traced back to it.
SegmentParams segment_params(bool arrow) {
    SegmentParams p;
    p.stroke = "#112233";
    p.arrow = arrow;
    return p;
}

TEST(SegmentMark, HeadsScaleWithTheLengthAndWidth) {
    // At 10 pixels per unit the rows are 100, 5, 1 and 0 pixels long, and the last one has no
    // start. They cover a full head, a shrunken head, two lengths too short for a head, and a
    // skipped row.
    const DataFrame data = frame_of({{"x", number_column({0, 0, 0, 0, kGuideMarksNaN})},
                                     {"y", number_column({0, 0, 0, 0, 0})},
                                     {"xend", number_column({10, 0.5, 0.1, 0, 1})},
                                     {"yend", number_column({0, 0, 0, 0, 0})}});
    const auto out = mark::segment::build(segment_params(true), data, kLinePanel, 2, std::nullopt, std::nullopt);
    ASSERT_EQ(out.size(), 4u);  // the NaN row is skipped
    // Child 0 of a row's group is the line and child 1 the head. The points run from the tip to
    // the corner below and then the corner above: 8 pixels back from x = 100 and 3.2 to either
    // side of y = 150.
    const auto& head = as<prim::Polygon>(group_of(out[0]).children.at(1));
    ASSERT_EQ(head.points.size(), 3u);
    EXPECT_EQ(head.points[0], (PlotPoint{100, 150}));
    EXPECT_FLOAT_EQ(head.points[1].x, 92);
    EXPECT_FLOAT_EQ(head.points[1].y, 153.2f);
    EXPECT_FLOAT_EQ(head.points[2].x, 92);
    EXPECT_FLOAT_EQ(head.points[2].y, 146.8f);
    EXPECT_EQ(head.fill, "#112233");
    EXPECT_FALSE(head.stroke);
    // 5 pixels: h = 2, w = 0.8.
    const auto& small = as<prim::Polygon>(group_of(out[1]).children.at(1));
    EXPECT_FLOAT_EQ(small.points[1].x, 3);
    EXPECT_FLOAT_EQ(small.points[1].y, 150.8f);
    // One pixel and none: the line alone.
    EXPECT_EQ(group_of(out[2]).children.size(), 1u);
    EXPECT_EQ(group_of(out[3]).children.size(), 1u);
    // The group keeps the index of its data row, here the zero-length one, which still yields a
    // group.
    EXPECT_EQ(group_of(out[3]).row_index, 3u);

    const auto plain = mark::segment::build(segment_params(false), data, kLinePanel, 2, std::nullopt, std::nullopt);
    EXPECT_EQ(group_of(plain[0]).children.size(), 1u);
}

// The arrow flag takes a TOML true or the exact lower-case text "true"; other spellings count as
// false. The width follows the same rule as for hline, where a stroke_width that is not a number
// hides linewidth.
TEST(SegmentMark, ArrowFlagAndWidthParameters) {
    const struct {
        const char* lines;
        bool arrow;
        float width;
    } cases[] = {
        {"arrow = \"TRUE\"\n", false, 1}, {"arrow = \"yes\"\n", false, 1},       {"arrow = true\n", true, 1},
        {"arrow = \"true\"\n", true, 1},  {"linewidth = 3\n", false, 3},
        {"stroke_width = \"thin\"\nlinewidth = 3\n", false, 1},
    };
    for (const auto& c : cases) {
        const SegmentParams p = record("segment", c.lines, mark::segment::read_params);
        EXPECT_EQ(p.arrow, c.arrow) << c.lines;
        EXPECT_EQ(p.stroke_width, c.width) << c.lines;
    }
}

// The angle is in radians and the radius in data units. From (0, 0), an angle of pi / 2 with
// radius 1 ends at (0, 1). The cosine comes out near 6e-17 rather than zero, too small to move the
// pixel. The second row has no y and is dropped.
TEST(SpokeMark, EndFromAngleAndRadiusWhenNoEndColumns) {
    const PanelFrame panel = cartesian(kRect, -2, 2, -2, 2);
    const DataFrame polar = frame_of({{"x", number_column({0, 1})},
                                      {"y", number_column({0, kGuideMarksNaN})},
                                      {"angle", number_column({std::numbers::pi / 2, 0})},
                                      {"radius", number_column({1, 1})}});
    const auto out = mark::segment::build(segment_params(false), polar, panel, 0, std::nullopt, std::nullopt);
    ASSERT_EQ(out.size(), 1u);
    const auto& line = as<prim::Line>(group_of(out[0]).children.at(0));
    EXPECT_EQ((PlotPoint{line.x1, line.y1}), panel.map(0, 0));
    EXPECT_EQ((PlotPoint{line.x2, line.y2}), panel.map(0, 1));

    // Present end columns win over angle and radius.
    DataFrame both = polar;
    both.insert("xend", number_column({2, 2}));
    both.insert("yend", number_column({0, 0}));
    // With the end columns present, the first row ends at x = 2, the right edge, where angle and
    // radius would have left it at x = 0.
    const auto ends = mark::segment::build(segment_params(false), both, panel, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(as<prim::Line>(group_of(ends[0]).children.at(0)).x2, panel.map(2, 0).x);

    // An angle without a radius does not define an end, so no row is drawn; no default length is
    // assumed.
    EXPECT_TRUE(mark::segment::build(segment_params(false), frame_of({{"x", number_column({0})},
                                                                      {"y", number_column({0})},
                                                                      {"angle", number_column({0})}}),
                                     panel, 0, std::nullopt, std::nullopt)
                    .empty());
}

std::vector<Primitive> arrows(const std::string& lines, const DataFrame& data,
                              const std::optional<std::string>& tooltip = std::nullopt) {
    return mark::arrow::build(record("arrow", lines, mark::arrow::read_params), data, kLinePanel, 1, tooltip,
                              std::nullopt);
}

// One row per case: a 100 pixel arrow, one whose start equals its end, a 5 pixel arrow, and one
// with a missing end. Only the last is dropped, so positions in the output match the row numbers
// of the first three.
const DataFrame kArrowRows = frame_of({{"x", number_column({0, 2, 0, 1})},
                                       {"y", number_column({0, 0.5, 0, 0})},
                                       {"xend", number_column({10, 2, 0.5, 2})},
                                       {"yend", number_column({0, 0.5, 0, kGuideMarksNaN})}});

TEST(ArrowMark, HeadKinds) {
    const auto open = arrows("", kArrowRows);
    ASSERT_EQ(open.size(), 3u);  // the row without yend is skipped
    const auto& path = as<prim::Path>(group_of(open[0]).children.at(1));
    ASSERT_EQ(path.segments.size(), 3u);
    // The open head is a polyline through the tip, not a filled shape: its two barbs start 8
    // pixels back and 4 to each side. Unlike a segment's head it does not shrink on short arrows,
    // which is why the 5 pixel arrow has its base at 5 - 8 = -3.
    EXPECT_EQ(path.segments[0], PathSeg::move_to(92, 154));
    EXPECT_EQ(path.segments[1], PathSeg::line_to(100, 150));
    EXPECT_EQ(path.segments[2], PathSeg::line_to(92, 146));
    EXPECT_FALSE(path.fill);
    // Start equal to end: the shaft alone.
    EXPECT_EQ(group_of(open[1]).children.size(), 1u);
    // Five pixels, size 8: the base lies 3 pixels behind the start.
    EXPECT_EQ(as<prim::Path>(group_of(open[2]).children.at(1)).segments[0], PathSeg::move_to(-3, 154));

    const auto half = arrows("arrow_type = \"half\"\n", kArrowRows);
    const auto& barb = as<prim::Line>(group_of(half[0]).children.at(1));
    EXPECT_GT(barb.y1, 150.0f);  // below the shaft on screen
    EXPECT_EQ(barb.x2, 100.0f);

    const auto closed = arrows("arrow_type = \"closed\"\nstroke = \"#aa0000\"\n", kArrowRows);
    const auto& triangle = as<prim::Polygon>(group_of(closed[0]).children.at(1));
    EXPECT_EQ(triangle.fill, "#aa0000");
    EXPECT_FALSE(triangle.stroke);
    EXPECT_EQ(triangle.points[0], (PlotPoint{100, 150}));
    // Matching of arrow_type is case sensitive; an unknown spelling falls back to the open head,
    // recognised here by its Path.
    for (const char* other : {"arrow_type = \"Closed\"\n", "arrow_type = \"CLOSED\"\n"}) {
        EXPECT_TRUE(std::holds_alternative<prim::Path>(group_of(arrows(other, kArrowRows)[0]).children.at(1)));
    }
}

TEST(ArrowMark, WidthTooltipAndIds) {
    // The arrow mark ignores linewidth, unlike the segment mark. Its stroke_width sets both the
    // shaft and the open head.
    EXPECT_EQ(as<prim::Line>(group_of(arrows("linewidth = 3\n", kArrowRows)[0]).children[0]).stroke.width, 1.0f);
    const auto wide = arrows("stroke_width = 3\n", kArrowRows);
    EXPECT_EQ(as<prim::Line>(group_of(wide[0]).children[0]).stroke.width, 3.0f);
    EXPECT_EQ(as<prim::Path>(group_of(wide[0]).children[1]).stroke->width, 3.0f);

    // The row's y of 5 lies outside the panel's y range of -1 to 1, yet it still gets its group
    // and tooltip. The template fields are filled from the row's columns.
    const DataFrame one = frame_of({{"x", number_column({2})},
                                    {"y", number_column({5})},
                                    {"xend", number_column({7})},
                                    {"yend", number_column({9})}});
    const auto out = arrows("", one, "{x}, {y}");
    const auto& role = testing::row_role(out[0]);
    EXPECT_EQ(role.tooltip, "2, 5");
    const auto untitled = arrows("", kArrowRows);
    // Without a tooltip template the groups still carry a hover serial, and two rows must not
    // share one.
    EXPECT_TRUE(group_of(untitled[0]).hover_serial);
    EXPECT_NE(group_of(untitled[0]).hover_serial, group_of(untitled[1]).hover_serial);
}

// This gives 40 pixels per x unit and 30 per y unit, so data (5, 5) is pixel (200, 150).
const PanelFrame kTen = cartesian(kRect, 0, 10, 0, 10);

std::vector<Primitive> annotate(const std::string& lines) {
    return mark::annotate::build(record("annotate", lines, mark::annotate::read_params), kTen);
}

TEST(AnnotateMark, CalloutAndLeaders) {
    const auto empty = annotate("");
    ASSERT_EQ(empty.size(), 1u);
    const auto& text = as<prim::Text>(empty[0]);
    EXPECT_EQ(text.text, "");
    EXPECT_EQ((PlotPoint{text.x, text.y}), (PlotPoint{0, 300}));
    EXPECT_EQ(text.anchor, TextAnchor::Middle);
    EXPECT_EQ(text.font_family, "sans-serif");

    // Asking for an arrow without a target adds no leader; at least one of arrow_x and arrow_y
    // must be given.
    EXPECT_EQ(annotate("arrow = true\n").size(), 1u);

    // Only arrow_y: straight below, the leader starting right of the text.
    const auto below = annotate("x = 5\ny = 5\nlabel = \"abcd\"\narrow = true\narrow_y = 2\n");
    ASSERT_EQ(below.size(), 2u);
    const auto& leader = as<prim::Line>(below[1]);
    // The text's half width is estimated from its character count: 4 characters at 13.33 pixels
    // times 0.25 give 13.33. The leader then starts at 200 + 13.33 + 12 = 225.33, and half a text
    // size above the anchor.
    const float half = 4 * (960.0f / 72.0f) * 0.25f;
    EXPECT_FLOAT_EQ(leader.x1, 200 + half + 12);
    EXPECT_FLOAT_EQ(leader.y1, 150 - 0.5f * (960.0f / 72.0f));
    EXPECT_FLOAT_EQ(leader.x2, 200);
    EXPECT_FLOAT_EQ(leader.y2, 240);
    // Target to the left: 2 pixels of clearance.
    const auto left = annotate("x = 5\ny = 5\nlabel = \"abcd\"\narrow = true\narrow_x = 1\n");
    EXPECT_FLOAT_EQ(as<prim::Line>(left[1]).x1, 200 - half - 2);

    // Four characters of a multi-byte script start where four letters do.
    const auto wide = annotate("x = 5\ny = 5\nlabel = \"\u00e9\u00e8\u00ea\u00eb\"\narrow = true\narrow_y = 2\n");
    // Each of these letters takes two bytes in UTF-8. Counting bytes would double the estimated
    // half width and move the leader's start, so the whole line is compared with the one for
    // "abcd".
    EXPECT_EQ(as<prim::Line>(wide[1]), leader);

    // Curvature 0: a straight Line; otherwise a cubic bent away from the text.
    EXPECT_TRUE(std::holds_alternative<prim::Line>(
        annotate("x = 5\ny = 5\narrow = true\narrow_x = 8\ncurve = true\ncurvature = 0\n")[1]));
    const auto bent = annotate("x = 5\ny = 5\narrow = true\narrow_x = 8\narrow_y = 8\ncurve = true\n");
    const auto& path = as<prim::Path>(bent[1]);
    ASSERT_EQ(path.segments.size(), 2u);
    EXPECT_EQ(path.segments[0].kind, PathSeg::Kind::MoveTo);
    EXPECT_EQ(path.segments[1].kind, PathSeg::Kind::CubicTo);
    // A curvature of -0.3 gives exactly the path drawn when curvature is left out, so a minus sign
    // does not flip the bend to the other side.
    const auto negative = annotate("x = 5\ny = 5\narrow = true\narrow_x = 8\narrow_y = 8\ncurve = true\ncurvature = -0.3\n");
    EXPECT_EQ(as<prim::Path>(negative[1]), path);
}

std::vector<Primitive> highlight(const std::string& lines, const PanelFrame& panel) {
    return mark::highlight::build(record("highlight", lines, mark::highlight::read_params), panel);
}

void guide_marks_expect_rect(const std::vector<Primitive>& out, float x, float y, float w, float h) {
    ASSERT_EQ(out.size(), 1u);
    const auto& r = as<prim::Rect>(out[0]);
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// A missing bound means the panel's edge on that side, and a bound given as text counts as
// missing. Bounds in the wrong order are swapped, so the width stays positive: 2 to 4 covers
// pixels 80 to 160 either way.
TEST(HighlightMark, BoundsAndTheWholePanel) {
    guide_marks_expect_rect(highlight("", kTen), 0, 0, 400, 300);
    guide_marks_expect_rect(highlight("xmin = 2\nxmax = 4\n", kTen), 80, 0, 80, 300);
    guide_marks_expect_rect(highlight("xmin = 4\nxmax = 2\n", kTen), 80, 0, 80, 300);
    guide_marks_expect_rect(highlight("xmin = \"2\"\nxmax = 4\n", kTen), 0, 0, 160, 300);

    // Transformed axes: a region without bounds still covers the panel.
    PanelFrame log_y = cartesian(kRect, 0, 10, 0, 3);
    log_y.y_transform = AxisTransform::Log10;
    guide_marks_expect_rect(highlight("", log_y), 0, 0, 400, 300);
    // The bound is in data units: log10 of 10 is 1, a third of the way up the stored range 0 to 3.
    // The region covers the upper two thirds, 200 pixels from the top.
    guide_marks_expect_rect(highlight("ymin = 10\n", log_y), 0, 0, 400, 200);
    PanelFrame reversed = cartesian(kRect, -10, 0, 0, 10);
    reversed.x_transform = AxisTransform::Reverse;
    guide_marks_expect_rect(highlight("", reversed), 0, 0, 400, 300);
    PanelFrame sqrt_x = cartesian(kRect, 1, 3, 0, 10);
    sqrt_x.x_transform = AxisTransform::Sqrt;
    // Panel edges are already in stored units and must not be transformed again. Taking square
    // roots of the ends 1 and 3 would stop the region at about 1.73, well short of the right edge.
    guide_marks_expect_rect(highlight("", sqrt_x), 0, 0, 400, 300);

    const auto filled = highlight("fill = \"#ff0000\"\n", kTen);
    const auto& r = as<prim::Rect>(filled[0]);
    // The fill is used as given at full opacity, with no outline unless one is asked for.
    EXPECT_EQ(r.fill, "#ff0000");
    EXPECT_EQ(r.opacity, 1.0f);
    EXPECT_FALSE(r.stroke);
}

}  // namespace
}  // namespace plotdsl
