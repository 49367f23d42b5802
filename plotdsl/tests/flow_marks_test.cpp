// The marks of flows, ranks and comparisons: sankey diagrams, chord
// networks, bump charts, dumbbells, and bubbles over a map.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "plotdsl/builder/layers.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/marks/bump.h"
#include "plotdsl/marks/chord.h"
#include "plotdsl/marks/dumbbell.h"
#include "plotdsl/marks/geo_points.h"
#include "plotdsl/marks/sankey.h"
#include "plotdsl/tests/log_capture.h"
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
using testing::LogCapture;

// Stands for a missing number in a flow's value, a dumbbell's end and a longitude. NaN compares
// false with everything, so a check such as value <= 0 would let it through; the tests below need
// it caught separately.
constexpr double kFlowMarksNaN = std::numeric_limits<double>::quiet_NaN();

// Parses a one-layer document, so options go through the same text form a plot uses. The extra
// lines are pasted after the mark and land in the same [[layer]] table; each must end with its own
// newline, and string values need their quotes escaped by the caller.
LayerSpec layer_with(const std::string& mark, const std::string& lines = "") {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

// ---- sankey

const PanelRect kSankeyPanel{0, 0, 400, 300};
// Three entries on purpose: a fourth node runs past the end and wraps to the first colour, which
// the "#p0" of node D's link in Colourings relies on.
const std::vector<std::string> kPalette{"#p0", "#p1", "#p2"};

// Zero iterations leaves nodes where the first stacking puts them, so the pixel values in the
// layout tests can be worked out by hand. The placeholder colours differ from the palette's, which
// shows which source a colour came from.
SankeyParams still_sankey() {
    SankeyParams p;
    p.fill = "#layer";
    p.label_color = "#text";
    p.iterations = 0;
    return p;
}

// One row per link. A std::nullopt name is a missing cell, which differs here from an empty
// string: the empty string still makes a node.
DataFrame flows(std::vector<std::optional<std::string>> sources, std::vector<std::optional<std::string>> targets,
                std::vector<double> values) {
    return frame_of({{"source", DataColumn{DataColumn::Texts(sources)}},
                     {"target", DataColumn{DataColumn::Texts(targets)}},
                     {"value", number_column(values)}});
}

// Calls the mark's builder directly, without the dispatcher. The layer index is fixed at 3, and
// WorkedLayout looks for that number on the bands' groups.
std::vector<Primitive> sankey(const SankeyParams& p, const DataFrame& data, PanelRect panel = kSankeyPanel) {
    return mark::sankey::build(p, data, panel, kPalette, 3);
}

// Collects the top-level primitives of one type in drawing order, as copies, so the result
// outlives a temporary build. It does not look inside groups: sankey bands, which sit in groups,
// need bands() instead.
template <class T>
std::vector<T> all_of(const std::vector<Primitive>& out) {
    std::vector<T> got;
    for (const Primitive& p : out) {
        if (const auto* t = std::get_if<T>(&p)) got.push_back(*t);
    }
    return got;
}

// Each band is a path wrapped in a group that carries its row and layer index. The
// unchecked-looking get is strict: a group without children, or whose first child is not a path,
// throws and fails the test.
std::vector<prim::Path> bands(const std::vector<Primitive>& out) {
    std::vector<prim::Path> got;
    for (const Primitive& p : out) {
        if (const auto* g = std::get_if<prim::Group>(&p)) got.push_back(std::get<prim::Path>(g->children.at(0)));
    }
    return got;
}

// The tolerance lets callers give positions to two decimals, such as 181.33 for 181.333...
void expect_rect(const prim::Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 0.01f);
    EXPECT_NEAR(r.y, y, 0.01f);
    EXPECT_NEAR(r.width, w, 0.01f);
    EXPECT_NEAR(r.height, h, 0.01f);
}

TEST(SankeyMark, ColumnsFollowTheLongestChain) {
    // A reaches C both directly and through B. The longer route decides, so C lands in the third
    // column and the A to C link spans two steps.
    const auto out = sankey(still_sankey(), flows({"A", "B", "A"}, {"B", "C", "C"}, {10, 4, 6}));
    const auto rects = all_of<prim::Rect>(out);
    ASSERT_EQ(rects.size(), 3u);
    // Step (234 - 16) / 2 = 109; ky = 284 / 16 from A's value 16.
    expect_rect(rects[0], 83, 8, 16, 284);
    // B takes in 10 and gives out 4. A node's height follows the larger side: 10 * 17.75 = 177.5,
    // not 4 * 17.75 = 71.
    expect_rect(rects[1], 192, 8, 16, 177.5);
    expect_rect(rects[2], 301, 8, 16, 177.5);
    EXPECT_EQ(bands(out).size(), 3u);
}

TEST(SankeyMark, WorkedLayout) {
    // B and C share a column, so one 12-pixel gap comes off the 284 usable pixels. The scale is
    // then 272 / 15 = 18.13 pixels per unit, giving heights 272 for A, 181.33 for B and 90.67 for
    // C.
    const auto out = sankey(still_sankey(), flows({"A", "A"}, {"B", "C"}, {10, 5}));
    // Two bands, three node rectangles and three labels. The bands come first, so the nodes are
    // painted over their ends.
    ASSERT_EQ(out.size(), 2u + 3u + 3u);
    const auto rects = all_of<prim::Rect>(out);
    expect_rect(rects[0], 83, 8, 16, 272);
    expect_rect(rects[1], 301, 8, 16, 181.33f);
    // C starts below B and the gap: 8 + 181.33 + 12 = 201.33.
    expect_rect(rects[2], 301, 201.33f, 16, 90.67f);
    EXPECT_EQ(rects[0].opacity, 1.0f);
    const auto b = bands(out);
    const auto& ab = b[0].segments;
    ASSERT_EQ(ab.size(), 5u);
    // Bands reach one pixel under the nodes at both ends: A's right edge is 83 + 16 = 99 and the
    // band starts at 98; B's left edge is 301 and the band ends at 302.
    EXPECT_NEAR(ab[0].v[0], 98, 0.01);
    EXPECT_NEAR(ab[0].v[1], 8, 0.01);
    EXPECT_NEAR(ab[1].v[0], 200, 0.01);  // the mid x of both control points
    EXPECT_NEAR(ab[1].v[4], 302, 0.01);
    EXPECT_NEAR(ab[1].v[5], 8, 0.01);
    // The third segment drops down B's side by the full band thickness, 10 * 18.13 = 181.33,
    // before the lower edge runs back to A.
    EXPECT_NEAR(ab[2].v[1], 8 + 181.33, 0.01);
    EXPECT_EQ(ab[4].kind, PathSeg::Kind::Close);
    const auto& ac = b[1].segments;
    // The second band leaves A right below the first, at 8 + 181.33 = 189.33, while it enters C at
    // C's own top. Offsets add up separately at each node.
    EXPECT_NEAR(ac[0].v[1], 189.33, 0.01);
    EXPECT_NEAR(ac[1].v[5], 201.33, 0.01);
    EXPECT_NEAR(ac[2].v[1], 201.33 + 90.67, 0.01);
    EXPECT_EQ(group_of(out[1]).row_index, 1u);
    EXPECT_EQ(group_of(out[1]).layer_index, 3u);
    const auto labels = all_of<prim::Text>(out);
    ASSERT_EQ(labels.size(), 3u);
    // The default label sits 4 pixels left of the node, 83 - 4 = 79, and ends there. Its y is the
    // middle of A: 8 + 272 / 2 = 144.
    EXPECT_FLOAT_EQ(labels[0].x, 79);
    EXPECT_NEAR(labels[0].y, 144, 0.01);
    EXPECT_EQ(labels[0].anchor, TextAnchor::End);
    EXPECT_EQ(labels[0].font_family, "system-ui");
    EXPECT_EQ(labels[0].fill, "#text");
}

TEST(SankeyMark, StacksFloorsAndSkippedRows) {
    // Two sources into one target; a zero, negative, NaN or missing row adds
    // nothing; an empty name is a node.
    const auto joined = sankey(still_sankey(), flows({"A", "C", "A", "A", "A", "A"},
                                                     {"B", "B", "X", "Y", "Z", std::nullopt}, {5, 5, 0, -1, kFlowMarksNaN, 3}));
    // Nodes are numbered by first sight, row by row with source before target, so the order is A,
    // B, C although C is in the first column. X, Y and Z appear only in skipped rows and get no
    // rectangle.
    const auto rects = all_of<prim::Rect>(joined);
    ASSERT_EQ(rects.size(), 3u);
    expect_rect(rects[0], 83, 8, 16, 136);
    expect_rect(rects[1], 301, 8, 16, 272);
    // A and C weigh 5 each and B 10, so the scale is 272 / 10 = 27.2 and each source is 136 high.
    // C follows A and the gap: 8 + 136 + 12 = 156.
    expect_rect(rects[2], 83, 156, 16, 136);
    EXPECT_EQ(all_of<prim::Text>(sankey(still_sankey(), flows({""}, {"B"}, {1})))[0].text, "");

    // The 48-pixel floor of a narrow panel; H = 84 in a short one.
    const auto narrow = all_of<prim::Rect>(sankey(still_sankey(), flows({"A"}, {"B"}, {1}), {0, 0, 200, 100}));
    expect_rect(narrow[0], 83, 8, 16, 84);
    // 200 pixels less 83 on each side leave 34, which the floor raises to 48. The last column
    // therefore starts at 83 + 48 - 16 = 115.
    expect_rect(narrow[1], 115, 8, 16, 84);

    // Numbers as node names draw nothing.
    EXPECT_TRUE(sankey(still_sankey(), frame_of({{"source", number_column({1})},
                                                 {"target", text_column({"B"})},
                                                 {"value", number_column({1})}}))
                    .empty());
    // A band too thin for single precision is skipped but keeps its place.
    const auto thin = sankey(still_sankey(), flows({"A", "A"}, {"B", "B"}, {1e-50, 10}));
    // 1e-50 is positive as a double but becomes zero as a float. The row passes the value check
    // and is dropped only when the band is drawn, so the remaining band must still report row 1.
    ASSERT_EQ(bands(thin).size(), 1u);
    EXPECT_EQ(group_of(thin[0]).row_index, 1u);
}

// The node spans x 83 to 99. Labels stand 4 pixels outside either edge or at its centre, 91.
// Matching is case-sensitive: "Right" is not recognised and falls back to the left placement.
TEST(SankeyMark, LabelAlignment) {
    struct Case {
        const char* align;
        float x;
        TextAnchor anchor;
    };
    for (const Case& c : {Case{"left", 79, TextAnchor::End}, Case{"right", 103, TextAnchor::Start},
                          Case{"center", 91, TextAnchor::Middle}, Case{"Right", 79, TextAnchor::End}}) {
        SankeyParams p = still_sankey();
        p.label_align = c.align;
        const auto labels = all_of<prim::Text>(sankey(p, flows({"A"}, {"B"}, {1})));
        EXPECT_FLOAT_EQ(labels[0].x, c.x) << c.align;
        EXPECT_EQ(labels[0].anchor, c.anchor) << c.align;
    }
}

TEST(SankeyMark, Colourings) {
    // Nodes A 0, C 1, B 2, D 3. C's two incoming links weigh the same: the
    // later one (from B) gives its colour.
    const DataFrame data = flows({"A", "B", "C"}, {"C", "C", "D"}, {5, 5, 1});
    // The second argument is only a tag: its type picks the branch at compile time, and its value
    // is not read. Rectangles are listed in node order and bands in row order, with skipped bands
    // left out.
    const auto fills = [](const std::vector<Primitive>& out, auto kind) {
        std::vector<std::string> got;
        if constexpr (std::is_same_v<decltype(kind), prim::Rect>) {
            for (const auto& r : all_of<prim::Rect>(out)) got.push_back(*r.fill);
        } else {
            for (const auto& b : bands(out)) got.push_back(*b.fill);
        }
        return got;
    };
    const auto inherited = sankey(still_sankey(), data);
    // A and B have no incoming links and take palette entries 0 and 2 by node number. C inherits
    // B's "#p2", and D inherits it in turn through C, so colours must be settled from upstream to
    // downstream.
    EXPECT_EQ(fills(inherited, prim::Rect{}), (std::vector<std::string>{"#p0", "#p2", "#p2", "#p2"}));
    EXPECT_EQ(fills(inherited, prim::Path{}), (std::vector<std::string>{"#p0", "#p2", "#p2"}));

    SankeyParams one = still_sankey();
    one.node_color = "#node";
    const auto painted = sankey(one, data);
    EXPECT_EQ(fills(painted, prim::Rect{}), (std::vector<std::string>(4, "#node")));
    // With a fixed node colour there is nothing to inherit, so each link falls back to the palette
    // entry of its source's number: A 0, B 2, C 1. The link out of C changes from "#p2" to "#p1".
    EXPECT_EQ(fills(painted, prim::Path{}), (std::vector<std::string>{"#p0", "#p2", "#p1"}));

    // A fill column: links take their row's text; nodes the text carrying
    // most value through them; D and E have none.
    DataFrame filled = flows({"A", "A", "B", "D"}, {"B", "C", "C", "E"}, {10, 5, 4, 2});
    // The column is one entry shorter than the data. Row 3 lies past its end and has to count as
    // having no text, just like the empty cell of row 2.
    filled.insert("fill", DataColumn{DataColumn::Texts{"#f1", "#f2", std::nullopt}});
    const auto by_fill = sankey(still_sankey(), filled);
    // A carries 10 of "#f1" against 5 of "#f2". C receives 5 with "#f2"; its other 4 come from a
    // row without text and do not count. D and E see no text and take the layer's fill.
    EXPECT_EQ(fills(by_fill, prim::Rect{}),
              (std::vector<std::string>{"#f1", "#f1", "#f2", "#layer", "#layer"}));
    // Row 2 has no text and takes the colour its source B gained from row 0. Row 3's source D
    // gained none, so the link uses the palette: D is node 3, which wraps to entry 0, and not the
    // "#layer" of D's rectangle.
    EXPECT_EQ(fills(by_fill, prim::Path{}), (std::vector<std::string>{"#f1", "#f2", "#f1", "#p0"}));
}

// A sends 5 under each colour, an exact tie. Running both row orders tells the rule apart from an
// alphabetical choice, which would give the same colour twice.
TEST(SankeyMark, TiedFillsTakeTheFirstRowsText) {
    for (const bool b_first : {true, false}) {
        DataFrame data = b_first ? flows({"A", "A"}, {"B", "C"}, {5, 5}) : flows({"A", "A"}, {"C", "B"}, {5, 5});
        data.insert("fill", b_first ? text_column({"#b", "#a"}) : text_column({"#a", "#b"}));
        const auto rects = all_of<prim::Rect>(sankey(still_sankey(), data));
        EXPECT_EQ(*rects[0].fill, b_first ? "#b" : "#a");
    }
}

// Covers a self-link, a two-node loop and a three-node loop fed from outside. In a loop the
// longest chain has no end, so column assignment needs a bound, and the relaxation at 32 rounds
// must not produce infinite or NaN positions.
TEST(SankeyMark, CyclesFinishAndIterationsAreBounded) {
    SankeyParams relaxed = still_sankey();
    relaxed.iterations = 32;
    for (const DataFrame& cycle : {flows({"A"}, {"A"}, {1}), flows({"A", "B"}, {"B", "A"}, {1, 1}),
                                   flows({"A", "B", "C", "X"}, {"B", "C", "A", "A"}, {3, 2, 1, 4})}) {
        const auto out = sankey(relaxed, cycle);
        const auto rects = all_of<prim::Rect>(out);
        EXPECT_FALSE(bands(out).empty());
        for (const auto& r : rects) {
            EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.height));
        }
    }
    struct Case {
        const char* line;
        std::uint64_t iterations;
    };
    // The count is clamped to 0 to 1000, which keeps a huge value from stalling the build; 999
    // passes unchanged. A value that is not a number gives the default of 32.
    for (const Case& c : {Case{"iterations = 1e18\n", 1000}, Case{"iterations = 999\n", 999},
                          Case{"iterations = -3\n", 0}, Case{"iterations = \"many\"\n", 32}}) {
        EXPECT_EQ(mark::sankey::read_params(layer_with("sankey", c.line), LayerStyle{}, PlotStyle{}).iterations,
                  c.iterations)
            << c.line;
    }
}

TEST(SankeyMark, DrawnThroughTheDispatcher) {
    detail::reset_reported_marks();
    LogCapture log;
    const auto out = layers_build(layer_with("sankey"), flows({"A", "A"}, {"B", "C"}, {10, 5}),
                                  cartesian(kSankeyPanel, 0, 1, 0, 1), PlotStyle{}, 0, nullptr, false);
    EXPECT_EQ(bands(out).size(), 2u);
    EXPECT_EQ(all_of<prim::Rect>(out).size(), 3u);
    // A is node 0 and the data has no fill column, so its links take the first colour of the
    // style's palette.
    EXPECT_EQ(*bands(out)[0].fill, PlotStyle{}.palette.front());
    EXPECT_EQ(log.count("not drawn yet"), 0u);
}

// ---- chord

ChordParams chord_params() {
    ChordParams p;
    p.label_color = "#text";
    return p;
}

// Without a value column the links weigh the same, which is why the triangle's circles and lines
// share one size.
DataFrame links(std::vector<std::optional<std::string>> sources, std::vector<std::optional<std::string>> targets) {
    return frame_of({{"source", DataColumn{DataColumn::Texts(sources)}},
                     {"target", DataColumn{DataColumn::Texts(targets)}}});
}

std::vector<Primitive> chord(const ChordParams& p, const DataFrame& data, PanelRect panel = {0, 0, 400, 300}) {
    return mark::chord::build(p, data, panel);
}

void expect_near_point(float x, float y, float ex, float ey) {
    EXPECT_NEAR(x, ex, 0.01f);
    EXPECT_NEAR(y, ey, 0.01f);
}

TEST(ChordMark, TriangleLayout) {
    // Self-links and rows without a name are dropped.
    const auto out = chord(chord_params(), links({"A", "B", "C", "A", "A"}, {"B", "C", "A", "A", ""}));
    // Only three rows survive: A to A is a self-link, and the empty target counts as no name. This
    // differs from sankey, where an empty name makes a node.
    const auto paths = all_of<prim::Path>(out);
    const auto dots = all_of<prim::Circle>(out);
    const auto labels = all_of<prim::Text>(out);
    ASSERT_EQ(paths.size(), 3u);
    ASSERT_EQ(dots.size(), 3u);
    ASSERT_EQ(labels.size(), 3u);
    ASSERT_EQ(out.size(), 9u);
    // Links are emitted before circles so that the circles cover the line ends at their centres.
    EXPECT_TRUE(std::holds_alternative<prim::Path>(out[0]));
    EXPECT_TRUE(std::holds_alternative<prim::Circle>(out[3]));
    // The nodes sit on a circle of radius 102 around (200, 150), 120 degrees apart. The first is
    // one degree clockwise of the top: 200 + 102 * sin(1°) = 201.78.
    expect_near_point(dots[0].cx, dots[0].cy, 201.78f, 48.02f);
    expect_near_point(dots[1].cx, dots[1].cy, 287.43f, 202.53f);
    expect_near_point(dots[2].cx, dots[2].cy, 110.79f, 199.45f);
    for (const auto& d : dots) {
        EXPECT_NEAR(d.r, 15, 1e-4);
        EXPECT_EQ(d.fill, "#1f3a5f");
        EXPECT_FALSE(d.stroke);
    }
    const auto& ab = paths[0].segments;
    ASSERT_EQ(ab.size(), 2u);
    expect_near_point(ab[0].v[0], ab[0].v[1], 201.78f, 48.02f);
    // Both control points coincide. The midpoint of A and B is (244.61, 125.28); the default
    // bundle moves it halfway to the centre (200, 150), which gives (222.30, 137.64).
    expect_near_point(ab[1].v[0], ab[1].v[1], 222.30f, 137.64f);
    expect_near_point(ab[1].v[2], ab[1].v[3], 222.30f, 137.64f);
    expect_near_point(ab[1].v[4], ab[1].v[5], 287.43f, 202.53f);
    EXPECT_NEAR(paths[0].stroke->width, 3.6, 1e-4);
    EXPECT_EQ(paths[0].stroke->color, "#c2ad8a");
    EXPECT_FALSE(paths[0].fill);
    EXPECT_FLOAT_EQ(paths[0].opacity, 0.55f);
    for (const auto& t : labels) {
        // Labels lie on their own circle: 102 for the nodes, 15 for the largest node radius and a
        // gap of 6.
        EXPECT_NEAR(std::hypot(t.x - 200, t.y - 150), 123, 1e-3);
        EXPECT_EQ(t.font_family, "system-ui");
        EXPECT_EQ(t.baseline, TextBaseline::Middle);
    }
    // Near the top: centred; right half: start; left half: end.
    EXPECT_EQ(labels[0].anchor, TextAnchor::Middle);
    EXPECT_EQ(labels[1].anchor, TextAnchor::Start);
    EXPECT_EQ(labels[2].anchor, TextAnchor::End);
    // When every row is dropped, or the target column is absent, the result is empty rather than a
    // ring without links.
    EXPECT_TRUE(chord(chord_params(), links({"A", "A"}, {"A", std::nullopt})).empty());
    EXPECT_TRUE(chord(chord_params(), frame_of({{"source", text_column({"A"})}})).empty());
}

TEST(ChordMark, FloorsClampsAndWeights) {
    // A 100 x 100 panel: r_min 2.5, r_max 5, e_max 2.0; edge widths by weight.
    DataFrame weighted = links({"A", "A"}, {"B", "C"});
    weighted.insert("value", number_column({4, 2}));
    const auto small = chord(chord_params(), weighted, {0, 0, 100, 100});
    const auto paths = all_of<prim::Path>(small);
    EXPECT_FLOAT_EQ(paths[0].stroke->width, 2.0f);
    // Half the top weight gives 1.3, more than half of the 2.0 maximum, so light links stay
    // visible.
    EXPECT_FLOAT_EQ(paths[1].stroke->width, 1.3f);
    const auto dots = all_of<prim::Circle>(small);
    EXPECT_FLOAT_EQ(dots[0].r, 5.0f);  // A carries 6, the most
    // B carries 4 of A's 6. The square root makes the sized part grow by area: sqrt(4 / 6) * 2.5 +
    // 2.5 is about 4.54.
    EXPECT_FLOAT_EQ(dots[1].r, std::sqrt(4.0f / 6.0f) * 2.5f + 2.5f);

    // Pad 360 with two nodes: the offset stops at 45 degrees; pad 0 none.
    struct Pad {
        float pad;
        float degrees;
    };
    for (const Pad& c : {Pad{360, 45}, Pad{0, 0}, Pad{-5, 0}}) {
        ChordParams p = chord_params();
        p.pad = c.pad;
        const auto two = all_of<prim::Circle>(chord(p, links({"A"}, {"B"})));
        // Zero degrees means the top of the ring, hence the quarter turn. Since y grows downwards,
        // adding the sine moves clockwise: 45 degrees puts the first node at about (272.12,
        // 77.88).
        const float a = (c.degrees - 90) * std::numbers::pi_v<float> / 180;
        expect_near_point(two[0].cx, two[0].cy, 200 + 102 * std::cos(a), 150 + 102 * std::sin(a));
    }

    // Bundle 2 acts as 1 (control points on the centre), -1 as 0 (the mid
    // point); alpha 1.5 as 1.
    struct Bundle {
        float bundle;
        float kx, ky;
    };
    for (const Bundle& c : {Bundle{2, 200, 150}, Bundle{-1, 244.61f, 125.28f}}) {
        ChordParams p = chord_params();
        p.bundle = c.bundle;
        p.alpha = 1.5f;
        // The value is copied out of a temporary vector, so it must not become a reference. The
        // links A to B and B to C give the same three-node ring as the triangle test, so the
        // midpoint is the same.
        const auto path = all_of<prim::Path>(chord(p, links({"A", "B"}, {"B", "C"})))[0];
        expect_near_point(path.segments[1].v[0], path.segments[1].v[1], c.kx, c.ky);
        EXPECT_FLOAT_EQ(path.opacity, 1.0f);
    }

    // node_scale 0 acts as 0.05: circles keep radius 1, labels the small one.
    ChordParams tiny = chord_params();
    tiny.node_scale = 0;
    const auto out = chord(tiny, links({"A"}, {"B"}));
    EXPECT_FLOAT_EQ(all_of<prim::Circle>(out)[0].r, 1.0f);
    const auto label = all_of<prim::Text>(out)[0];
    // The scale floor shrinks the largest radius to 15 * 0.05 = 0.75. The circle is then raised to
    // 1, but the label distance keeps the 0.75: 102 + 0.75 + 6 = 108.75.
    EXPECT_NEAR(std::hypot(label.x - 200, label.y - 150), 102 + 0.75 + 6, 0.01);
}

TEST(ChordMark, ColoursOutlinesAndLabelSwitch) {
    DataFrame data = links({"A", "B"}, {"B", "C"});
    data.insert("fill", DataColumn{DataColumn::Texts{"#e00000", ""}});
    const auto layer = layer_with("chord", "stroke = \"#ffffff\"\nstroke_width = 5\nshow_labels = false\n");
    const auto out = layers_build(layer, data, cartesian({0, 0, 400, 300}, 0, 1, 0, 1), PlotStyle{}, 0, nullptr,
                                  false);
    const auto paths = all_of<prim::Path>(out);
    ASSERT_EQ(paths.size(), 2u);
    // The fill column colours links, not nodes. An empty text counts as no colour, so the second
    // link keeps the default.
    EXPECT_EQ(paths[0].stroke->color, "#e00000");
    EXPECT_EQ(paths[1].stroke->color, "#c2ad8a");
    for (const auto& d : all_of<prim::Circle>(out)) {
        EXPECT_EQ(d.fill, "#1f3a5f");
        ASSERT_TRUE(d.stroke);
        EXPECT_EQ(d.stroke->color, "#ffffff");
        // The layer's stroke colour is used for the outline, but its width of 5 is not: the
        // outline comes out 1 pixel wide.
        EXPECT_FLOAT_EQ(d.stroke->width, 1.0f);
    }
    EXPECT_TRUE(all_of<prim::Text>(out).empty());
    EXPECT_EQ(out.size(), 5u);
}

// ---- dumbbell

// x 0..10 over 400 px, categories 0..2 over 300 px.
const PanelFrame kDumbbellPanel = cartesian({0, 0, 400, 300}, 0, 10, 0, 2);

// Goes through the dispatcher, so options, scales and row groups are covered together. Text
// categories become positions 0, 1, 2 from the bottom: y 300, 150 and 0.
std::vector<Primitive> dumbbells(const LayerSpec& layer, const DataFrame& data) {
    return layers_build(layer, data, kDumbbellPanel, PlotStyle{}, 0, nullptr, false);
}

DataFrame dumbbell_rows() {
    return frame_of({{"y", text_column({"A", "B", "C"})},
                     {"xmin", number_column({1, 4, 2})},
                     {"xmax", number_column({9, 5, 3})}});
}

TEST(DumbbellMark, DefaultsDrawConnectorEndDotAndStartDotOnTop) {
    const auto out = dumbbells(layer_with("dumbbell"), dumbbell_rows());
    ASSERT_EQ(out.size(), 3u);
    // One group per row holds the connector, the end dot and the start dot, in that order. If the
    // two dots overlap, the later start dot stays visible.
    const prim::Group& a = group_of(out[0]);
    ASSERT_EQ(a.children.size(), 3u);
    const auto& line = as<prim::Line>(a.children[0]);
    EXPECT_FLOAT_EQ(line.x1, 40);
    EXPECT_FLOAT_EQ(line.x2, 360);
    EXPECT_FLOAT_EQ(line.y1, 300);
    EXPECT_FLOAT_EQ(line.y2, 300);
    EXPECT_EQ(line.stroke.color, "#cccccc");
    EXPECT_FLOAT_EQ(line.stroke.width, 2);
    const auto& end = as<prim::Circle>(a.children[1]);
    EXPECT_FLOAT_EQ(end.cx, 360);
    EXPECT_FLOAT_EQ(end.r, 5);
    EXPECT_EQ(end.fill, "#e34a33");
    const auto& start = as<prim::Circle>(a.children[2]);
    EXPECT_FLOAT_EQ(start.cx, 40);
    EXPECT_FLOAT_EQ(start.r, 5);
    EXPECT_EQ(start.fill, "#4292c6");
    EXPECT_FALSE(start.stroke);
    EXPECT_EQ(a.row_index, 0u);
}

// Rows are sorted before categories are numbered, so the first drawn row is at the bottom whatever
// its name. If numbering came first, B would keep y 150 after moving to the front.
TEST(DumbbellMark, SortsNumberCategoriesAfterReordering) {
    struct Case {
        const char* sort;
        std::vector<double> start_x;  // the start dots' pixels in drawn order
    };
    // Changes 8, 1, 1: "change" and "CHANGE_SIGNED" give B, C, A.
    for (const Case& c : {Case{"change", {160, 80, 40}}, Case{"CHANGE_SIGNED", {160, 80, 40}},
                          Case{"original", {40, 160, 80}}}) {
        const auto out = dumbbells(layer_with("dumbbell", std::string("sort = \"") + c.sort + "\"\n"),
                                   dumbbell_rows());
        ASSERT_EQ(out.size(), 3u) << c.sort;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& start = as<prim::Circle>(group_of(out[i]).children.back());
            EXPECT_FLOAT_EQ(start.cx, c.start_x[i]) << c.sort << " row " << i;
            EXPECT_FLOAT_EQ(start.cy, 300 - 150 * static_cast<float>(i)) << c.sort << " row " << i;
        }
    }
}

TEST(DumbbellMark, MissingEndGivesTheStartDotAloneWithTheTooltipKeepingY) {
    const auto out = dumbbells(layer_with("dumbbell", "tooltip = \"{x} to {y}\"\n"),
                               frame_of({{"y", text_column({"A", "B"})},
                                         {"xmin", number_column({1, 2})},
                                         {"xmax", number_column({kFlowMarksNaN, 3})}}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(only_child<prim::Circle>(out[0]).cx, 40);
    EXPECT_EQ(only_child<prim::Circle>(out[0]).fill, "#4292c6");
    EXPECT_TRUE(row_role(out[0]).tooltip);
    EXPECT_NE(*row_role(out[0]).tooltip, "1 to {y}");
    // In this mark {x} stands for the start value and {y} for the end value, not for the category
    // name: row B gives "2 to 3".
    EXPECT_EQ(*row_role(out[1]).tooltip, "2 to 3");
    EXPECT_EQ(group_of(out[1]).children.size(), 3u);

    const auto no_end = dumbbells(layer_with("dumbbell"), frame_of({{"y", text_column({"A"})},
                                                                   {"xmin", number_column({1})}}));
    // A missing xmax column acts like a missing end in each row. With no xmin either, there is no
    // dot to place and nothing is drawn.
    ASSERT_EQ(no_end.size(), 1u);
    EXPECT_EQ(group_of(no_end[0]).children.size(), 1u);
    EXPECT_TRUE(dumbbells(layer_with("dumbbell"), frame_of({{"y", text_column({"A"})}})).empty());
}

// ---- bump

// Panel left 50, width 400; x 0..10, ranks 0..4.
const PanelFrame kBumpPanel = cartesian({50, 0, 400, 200}, 0, 10, 0, 4);

// Fixes the layer index at 2, which the series test reads back from a dot's group. The tooltip is
// a template that is filled in for each dot.
std::vector<Primitive> bumps(const BumpParams& p, const DataFrame& data, std::optional<std::string> tooltip = {}) {
    return mark::bump::build(p, data, kBumpPanel, PlotStyle{}, 2, tooltip, std::nullopt);
}

// The centre pixels of the dots of a build, in order.
std::vector<PlotPoint> dots(const std::vector<Primitive>& out) {
    // Dots are wrapped in groups while series paths and labels stand alone at the top level, so
    // taking groups alone filters them out. This is the reverse of sankey, where the bands are the
    // grouped items.
    std::vector<PlotPoint> got;
    for (const Primitive& p : out) {
        if (const auto* g = std::get_if<prim::Group>(&p)) {
            const auto& c = std::get<prim::Circle>(g->children.at(0));
            got.push_back({c.cx, c.cy});
        }
    }
    return got;
}

// Rank 0 lies on the bottom edge and each rank is 50 pixels higher, so 2.5 gives 75. A larger rank
// number is drawn further up.
float rank_pixel(double rank) { return static_cast<float>(200 - rank * 50); }

// Ranks compare the series that share an x. By default the largest value gets the largest number:
// 10, 30, 20 become 1, 3, 2, and "asc" turns this round. Each series has a single point, so no
// path is drawn.
TEST(BumpMark, RanksPerXAcrossSeriesInEitherDirection) {
    const DataFrame data = frame_of({{"x", number_column({1, 1, 1})},
                                     {"y", number_column({10, 30, 20})},
                                     {"stroke", text_column({"A", "B", "C"})}});
    struct Case {
        const char* lines;
        std::vector<double> ranks;
    };
    for (const Case& c : {Case{"", {1, 3, 2}}, Case{"rank_direction = \"asc\"\n", {3, 1, 2}}}) {
        const auto out = bumps(mark::bump::read_params(layer_with("bump", c.lines), LayerStyle{}), data);
        const auto got = dots(out);
        ASSERT_EQ(got.size(), 3u) << c.lines;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i].y, rank_pixel(c.ranks[i])) << c.lines << i;
    }
    // Equal values at one x: the earlier row ranks higher.
    const auto tied = dots(bumps(BumpParams{}, frame_of({{"x", number_column({1, 1})},
                                                          {"y", number_column({5, 5})},
                                                          {"stroke", text_column({"A", "B"})}})));
    ASSERT_EQ(tied.size(), 2u);
    // The earlier row gets rank 2, the larger number, and so lies above the later one.
    EXPECT_FLOAT_EQ(tied[0].y, rank_pixel(2));
    EXPECT_FLOAT_EQ(tied[1].y, rank_pixel(1));
}

TEST(BumpMark, SeriesRunInXOrderThroughMeanRanks) {
    BumpParams unranked;
    unranked.rank = false;
    // Turns ranking off, so y is taken as the rank itself. The rows are deliberately out of x
    // order, with x = 2 given twice.
    const auto out = bumps(unranked, frame_of({{"x", number_column({3, 1, 2, 2})},
                                               {"y", number_column({1.5, 1, 2, 3})},
                                               {"stroke", text_column({"A", "A", "A", "A"})}}),
                           "{x}: {y}");
    ASSERT_EQ(out.size(), 4u);  // the path, then three dots
    const auto& path = as<prim::Path>(out[0]);
    ASSERT_EQ(path.segments.size(), 3u);
    EXPECT_EQ(path.segments[1].kind, PathSeg::Kind::CubicTo);
    EXPECT_EQ(path.segments[2].kind, PathSeg::Kind::CubicTo);
    EXPECT_FLOAT_EQ(path.segments[0].v[0], 90);   // x = 1 first
    // Both control points share the mid x, one at each end's height, so the curve leaves and
    // enters its points level. From (90, 150) to (130, 75) they are (110, 150) and (110, 75).
    EXPECT_FLOAT_EQ(path.segments[1].v[0], 110);  // the mid x of 1 and 2
    EXPECT_FLOAT_EQ(path.segments[1].v[1], rank_pixel(1));
    EXPECT_FLOAT_EQ(path.segments[1].v[3], rank_pixel(2.5));
    EXPECT_FLOAT_EQ(path.segments[2].v[4], 170);  // x = 3 last
    // With no category column, the stroke text serves both as the series key and as the colour,
    // even when it is no colour name.
    EXPECT_EQ(path.stroke->color, "A");
    const auto got = dots(out);
    EXPECT_FLOAT_EQ(got[1].y, rank_pixel(2.5));  // ranks 2 and 3 at x = 2
    EXPECT_EQ(group_of(out[2]).row_index, 2u);    // the first row of that x
    // The tooltip shows the mean of 2 and 3, not the value of the row the dot is tied to.
    EXPECT_EQ(*row_role(out[2]).tooltip, "2: 2.5");
    EXPECT_FLOAT_EQ(got[2].y, rank_pixel(1.5));  // y used unchanged
    EXPECT_EQ(group_of(out[1]).layer_index, 2u);
}

TEST(BumpMark, EndLabelsStopAtThePanelEdge) {
    // x = 6.25 maps to 300, x = 9.95 to 448.
    const DataFrame data = frame_of({{"x", number_column({6.25, 9.95})},
                                     {"y", number_column({1, 1})},
                                     {"stroke", text_column({"A", "B"})}});
    const auto labels = [&](const std::string& lines) {
        std::vector<prim::Text> got;
        for (const Primitive& p : bumps(mark::bump::read_params(layer_with("bump", lines), LayerStyle{}), data)) {
            if (const auto* t = std::get_if<prim::Text>(&p)) got.push_back(*t);
        }
        return got;
    };
    const auto right = labels("show_labels = \"right\"\n");
    ASSERT_EQ(right.size(), 2u);
    // The label stands 7 pixels right of the last dot: 300 + 7 = 307. For B, 448 + 7 = 455 is cut
    // back to 452, two pixels beyond the panel's edge at 450, so the text must be exempt from
    // clipping.
    EXPECT_FLOAT_EQ(right[0].x, 307);
    EXPECT_FLOAT_EQ(right[1].x, 452);
    EXPECT_EQ(right[0].text, "A");
    EXPECT_EQ(right[0].baseline, TextBaseline::Middle);
    EXPECT_EQ(right[0].clip, kNeverClip);
    EXPECT_NEAR(right[0].font_size, 13.333333f, 1e-5f);
    EXPECT_TRUE(labels("show_labels = \"none\"\n").empty());
    // A value of the wrong type counts as no labels, the same as leaving the option out.
    EXPECT_TRUE(labels("show_labels = 0\n").empty());
    EXPECT_TRUE(labels("").empty());
}

TEST(BumpMark, KeysAndColoursFallBack) {
    const auto out = bumps(BumpParams{}, frame_of({{"x", number_column({1, 2, 1})},
                                                   {"y", number_column({1, 2, 3})},
                                                   {"stroke_category", text_column({"K", "K", ""})},
                                                   {"stroke", DataColumn{DataColumn::Texts{std::nullopt, "#ff0000",
                                                                                           std::nullopt}}}}));
    // Series K (path and two dots, coloured by its later row), then "series".
    ASSERT_EQ(out.size(), 4u);
    // The first row of K has no stroke, so the colour comes from the first row that has one, not
    // from row 0 alone.
    EXPECT_EQ(as<prim::Path>(out[0]).stroke->color, "#ff0000");
    EXPECT_EQ(only_child<prim::Circle>(out[3]).fill, PlotStyle{}.palette.front());
    // A blank key still falls back to "series", but with neither a category nor a stroke column
    // nothing is drawn.
    EXPECT_TRUE(bumps(BumpParams{}, frame_of({{"x", number_column({1})}, {"y", number_column({1})}})).empty());
}

// ---- geo points

// Equirectangular around the equator: plane units are degrees; the panel
// shows the globe at one pixel per degree.
const PanelFrame kGlobe = cartesian({0, 0, 360, 180}, -180, 180, -90, 90);

// Passes the projection directly; through the dispatcher it comes from the map context instead.
std::vector<Primitive> bubbles(const GeoPointsParams& p, const DataFrame& data) {
    return mark::geo_points::build(p, data, kGlobe, geo::MapProjection::equirectangular(0));
}

TEST(GeoPointsMark, RadiiFromTheSizeColumnOrTheLayer) {
    GeoPointsParams p;
    p.fill = "#336699";
    const auto out = bubbles(p, frame_of({{"lon", number_column({0, 10, 20, 30})},
                                          {"lat", number_column({0, 0, 0, 0})},
                                          {"size", number_column({0, -4, 7.5})}}));
    ASSERT_EQ(out.size(), 4u);
    // Zero and negative sizes fall back to the layer's radius of 3. The size column has three
    // entries for four points, so the last point also takes 3.
    const float radii[] = {3, 3, 7.5, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& c = as<prim::Circle>(out[i]);
        EXPECT_FLOAT_EQ(c.r, radii[i]) << i;
        EXPECT_FLOAT_EQ(c.cx, 180 + 10 * static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(c.cy, 90);
        EXPECT_EQ(c.fill, "#336699");
        EXPECT_FALSE(c.stroke);
    }
}

TEST(GeoPointsMark, StrokeFillAndUnpinnedPointsThroughTheDispatcher) {
    geo::GeoContext map;
    map.projection = geo::MapProjection::equirectangular(0);
    const DataFrame data = frame_of({{"lon", number_column({0, 300, kFlowMarksNaN})},
                                     {"lat", number_column({45, 0, 0})},
                                     {"fill", DataColumn{DataColumn::Texts{"#abcdef", std::nullopt, "#000000"}}}});
    detail::reset_reported_marks();
    LogCapture log;
    const auto outlined =
        layers_build(layer_with("geo_points", "stroke = \"#000000\"\nstroke_width = 2\nfill = \"#111111\"\n"),
                     data, kGlobe, PlotStyle{}, 0, &map, false);
    // The row with a NaN longitude has no position and is dropped; its fill does not move to
    // another point.
    ASSERT_EQ(outlined.size(), 2u);
    const auto& first = as<prim::Circle>(outlined[0]);
    EXPECT_FLOAT_EQ(first.cy, 45);
    EXPECT_EQ(first.fill, "#abcdef");
    ASSERT_TRUE(first.stroke);
    EXPECT_EQ(first.stroke->color, "#000000");
    EXPECT_FLOAT_EQ(first.stroke->width, 2);
    const auto& far = as<prim::Circle>(outlined[1]);
    // Longitude 300 maps to 180 + 300 = 480 on a panel 360 wide. It is neither wrapped to -60 nor
    // held at the edge. Its missing fill gives way to the layer's.
    EXPECT_FLOAT_EQ(far.cx, 480);  // right of the panel, not pinned
    EXPECT_EQ(far.fill, "#111111");
    const auto plain = layers_build(layer_with("geo_points"), data, kGlobe, PlotStyle{}, 0, &map, false);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_FALSE(as<prim::Circle>(plain[0]).stroke);
    EXPECT_EQ(log.count("not drawn yet"), 0u);
    EXPECT_TRUE(bubbles(GeoPointsParams{}, frame_of({{"lon", number_column({1})}})).empty());
}

}  // namespace
}  // namespace plotdsl
