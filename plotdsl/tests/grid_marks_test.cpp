// The grid marks: tiles, heatmaps, hexagons and contours, with the colour
// ramp and the number and label rules they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/marks/color_ramp.h"
#include "plotdsl/marks/contour.h"
#include "plotdsl/marks/hex.h"
#include "plotdsl/marks/tile.h"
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

// Fixes what the grid marks draw by running small inputs through them and comparing the results
// with values worked out by hand. The colour ramp, number text and tolerance lookup are checked
// alone first, and the marks after them build on those results. Most mark cases pass a few rows
// and a panel (a pixel rectangle plus a data domain) straight to a mark's build function, while
// others start from layer or plot text. Primitives are read by their position in the returned
// list, so drawing order is part of what is fixed along with coordinates and colours.
constexpr double kGridMarksNaN = std::numeric_limits<double>::quiet_NaN();

// The extra lines are appended as they stand after the mark line, so each must be complete and end
// in its own newline, as in "bins = 999\n".
LayerSpec grid_marks_layer_with(const std::string& mark, const std::string& lines = "") {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

LayerStyle shared(const LayerSpec& layer) { return resolve_layer_style(layer, PlotStyle{}, 0); }

TEST(ColorRamp, GradientEndsAndMiddle) {
    EXPECT_EQ(gradient_color("#f7fbff", "#08306b", 0.0f), "#f7fbff");
    EXPECT_EQ(gradient_color("#f7fbff", "#08306b", 1.0f), "#08306b");
    // 127.5 and 149.5 round away from zero: (128, 150, 181).
    EXPECT_EQ(gradient_color("#f7fbff", "#08306b", 0.5f), "#8096b5");
    // A NaN position gives black, which here is neither end of the ramp, so a missing value cannot
    // pass for a low or high one.
    EXPECT_EQ(gradient_color("#f7fbff", "#08306b", std::numeric_limits<float>::quiet_NaN()), "#000000");
    // An unreadable end is mid grey.
    EXPECT_EQ(gradient_color("red", "#ffffff", 0.0f), "#808080");
}

TEST(ColorRamp, ReadsSixDigitColoursElseMidGrey) {
    // The '#' may be missing or doubled and the digits may be of either case, but there must be
    // six of them. A short form such as "#abc" is not expanded to "#aabbcc"; like any other
    // unreadable text it becomes 128 in each channel.
    const struct {
        const char* text;
        std::array<float, 3> rgb;
    } cases[] = {
        {"#1a2B3c", {26, 43, 60}}, {"1a2b3c", {26, 43, 60}},  {"##1a2b3c", {26, 43, 60}},
        {"#abc", {128, 128, 128}}, {"red", {128, 128, 128}},  {"#1a2b3", {128, 128, 128}},
        {"#1a2b3g", {128, 128, 128}},
        // The reader trims blanks and reads no sign-and-digit pairs.
        {" #1a2b3c ", {26, 43, 60}}, {"#+f+f+f", {128, 128, 128}},
    };
    for (const auto& c : cases) EXPECT_EQ(ramp_rgb(c.text), c.rgb) << c.text;
}

TEST(ColorRamp, ContrastingLabelColour) {
    const struct {
        const char* fill;
        const char* expected;
    } cases[] = {{"#ffff00", "#1a1a1a"}, {"#000080", "#ffffff"}, {"##000080", "#ffffff"},
                 {"navy", "#1a1a1a"},    {"#008", "#1a1a1a"},    {"#1a1a1a", "#ffffff"}};
    // The second argument is the label colour used on light fills, and white replaces it on dark
    // ones. "navy" and "#008" are dark to a reader but cannot be read as six digits, so they keep
    // the given colour like a light fill.
    for (const auto& c : cases) EXPECT_EQ(contrast_text_color(c.fill, "#1a1a1a"), c.expected) << c.fill;
}

TEST(ColorRamp, ThreeSignificantDigits) {
    // Rounding works on significant digits, not decimals: 1234.5 loses its units and becomes 1230,
    // while 0.012345 keeps four decimals as 0.0123. Rounding may carry into a new digit (999.7 to
    // 1000), trailing zeros go (45.0 to 45), large values stay out of exponent form, minus zero
    // loses its sign, and NaN or infinity gives an empty text.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.0, "0"},          {-0.0, "0"},       {kGridMarksNaN, ""},          {1234.5, "1230"},
                 {98765, "98800"},    {123.456, "123"},  {12.345, "12.3"},    {0.012345, "0.0123"},
                 {999.7, "1000"},     {1e6, "1000000"},  {45.0, "45"},        {0.5, "0.5"},
                 {-5, "-5"},          {100, "100"},      {std::numeric_limits<double>::infinity(), ""}};
    for (const auto& c : cases) EXPECT_EQ(format_value_sig3(c.value), c.text) << c.value;
}

TEST(ColorRamp, BinarySearchFindsTheLinearScansIndex) {
    // A fixed seed makes a failing trial repeat on the next run with the same standard library;
    // the distributions may map the same engine output differently elsewhere.
    std::mt19937 random(7);
    for (const double tolerance : {1e-9, 1e-12}) {
        for (int trial = 0; trial < 50; ++trial) {
            std::uniform_int_distribution<int> size(1, 300);
            std::uniform_real_distribution<double> spread(-50, 50);
            std::vector<double> column(static_cast<std::size_t>(size(random)));
            // Values close together (whole numbers with tiny offsets), so
            // that neighbours fall within and just outside the tolerance.
            for (double& v : column) {
                // The second term is a whole number from -2 to 2 times 0, 1 or 2 tolerances. With
                // trial % 3 equal to 1, a value near 7 may become 7 + 2e-9 at tolerance 1e-9, so
                // several entries can crowd around one whole number.
                v = std::round(spread(random)) + (trial % 3) * tolerance * std::round(spread(random) / 25);
            }
            // The NaN is copied into the probes as well. The scan below never matches it, since
            // comparisons with NaN are false, so the lookup has to return an empty optional for
            // it.
            if (trial % 5 == 0) column.push_back(kGridMarksNaN);
            const std::vector<double> list = distinct_values(column, tolerance);
            // Ascending order is what a binary search relies on, so the trial stops here if the
            // list breaks it.
            ASSERT_TRUE(std::is_sorted(list.begin(), list.end()));
            std::vector<double> probes = column;
            for (double v : column) {
                // Half a tolerance away lies inside the match range, a full tolerance away lies on
                // its edge where rounding decides, and 3.7 away falls between the whole numbers
                // and finds nothing.
                probes.push_back(v + 0.5 * tolerance);
                probes.push_back(v - tolerance);
                probes.push_back(v + 3.7);
            }
            for (double v : probes) {
                std::optional<std::size_t> linear;
                for (std::size_t k = 0; k < list.size(); ++k) {
                    // The comparison is strict and the scan stops at the first hit. A probe
                    // between two entries can be within tolerance of both, and the binary search
                    // must then give the lower index too.
                    if (std::fabs(list[k] - v) < tolerance) {
                        linear = k;
                        break;
                    }
                }
                // Comparing optionals covers absent values as well: both sides must be empty, or
                // both hold the same index.
                ASSERT_EQ(distinct_index(list, v, tolerance), linear) << v;
            }
        }
    }
}

// ---- tile, raster and rect

RectParams rect_params() { return {"#336699", 1.0f}; }

TEST(TileMark, RanksRowsIntoAGridWithTheSmallestYAtTheBottom) {
    const PanelFrame panel = cartesian({10, 20, 300, 200}, 0, 4, 0, 30);
    const auto out = mark::rect::build(
        rect_params(), frame_of({{"x", number_column({1, 2, 3})}, {"y", number_column({10, 10, 20})}}), panel, 3,
        std::nullopt, std::nullopt);
    ASSERT_EQ(out.size(), 3u);
    // Three distinct x and two distinct y split the 300 x 200 rectangle into tiles of 100 x 100.
    // Position comes from rank and not from the domain: y = 10 ranks lowest and gets top edge 20 +
    // 200 - 100 = 120, while y = 20 starts at the panel's top, 20.
    const float expected[3][2] = {{10, 120}, {110, 120}, {210, 20}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& tile = only_child<prim::Rect>(out[i]);
        EXPECT_FLOAT_EQ(tile.x, expected[i][0]);
        EXPECT_FLOAT_EQ(tile.y, expected[i][1]);
        EXPECT_FLOAT_EQ(tile.width, 100);
        EXPECT_FLOAT_EQ(tile.height, 100);
        EXPECT_EQ(tile.fill, "#336699");
        EXPECT_TRUE(group_of(out[i]).hover_serial);
        EXPECT_EQ(group_of(out[i]).row_index, i);
        EXPECT_EQ(group_of(out[i]).layer_index, 3u);
    }
}

TEST(TileMark, OneDistinctYGivesSquareTilesAndOneXTheDomainWidth) {
    const PanelFrame panel = cartesian({0, 0, 300, 200}, 0, 4, 0, 30);
    const auto row = mark::rect::build(rect_params(),
                                       frame_of({{"x", number_column({1, 2})}, {"y", number_column({5, 5})}}),
                                       panel, 0, std::nullopt, std::nullopt);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_FLOAT_EQ(only_child<prim::Rect>(row[1]).width, 150);
    // Two x values give a width of 300 / 2 = 150, and with a single y the height copies that width
    // instead of filling the panel's 200 pixels.
    EXPECT_FLOAT_EQ(only_child<prim::Rect>(row[1]).height, 150);
    const auto column = mark::rect::build(rect_params(),
                                          frame_of({{"x", number_column({1, 1})}, {"y", number_column({5, 6})}}),
                                          panel, 0, std::nullopt, std::nullopt);
    ASSERT_EQ(column.size(), 2u);
    // A single x gives no column count to divide by, so the width is that of one data unit: 300
    // pixels over a domain of 4 is 75.
    EXPECT_FLOAT_EQ(only_child<prim::Rect>(column[0]).width, 75);
}

TEST(TileMark, ValueColumnsAndTheirOrder) {
    const PanelFrame panel = cartesian({0, 0, 200, 100}, 0, 2, 0, 1);
    const DataFrame constant =
        frame_of({{"x", number_column({0, 1})}, {"y", number_column({0, 0})}, {"z", number_column({4, 4})}});
    const auto flat = mark::rect::build(rect_params(), constant, panel, 0, std::nullopt, std::nullopt);
    ASSERT_EQ(flat.size(), 2u);
    // Equal values leave no range to scale by, so the tiles take the middle of the blue ramp, the
    // same colour that the ramp gives at 0.5.
    EXPECT_EQ(only_child<prim::Rect>(flat[0]).fill, "#8096b5");

    // The two value columns run in opposite directions, so the first tile's colour tells which of
    // them was used. The rect and heatmap marks prefer different ones.
    const DataFrame both = frame_of({{"x", number_column({0, 1})},
                                     {"y", number_column({0, 0})},
                                     {"z", number_column({0, 1})},
                                     {"fill", number_column({1, 0})}});
    const auto tiles = mark::rect::build(rect_params(), both, panel, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(only_child<prim::Rect>(tiles[0]).fill, "#f7fbff");  // "z" wins
    HeatmapParams heat;
    heat.low = "#000000";
    heat.high = "#ffffff";
    // Without labels the list holds just one rect per cell, which the count and the index below
    // depend on.
    heat.show_values = false;
    const auto cells = mark::tile::build(heat, both, panel);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(as<prim::Rect>(cells[0]).fill, "#ffffff");  // "fill" wins
}

TEST(TileMark, RectLayersMappedByTheirFourEdges) {
    // One x unit is 50 pixels and one y unit is 10, counted up from the bottom. Row 0 therefore
    // starts at 0.5 * 50 = 25 and its top edge is 100 - 6 * 10 = 40.
    const PanelFrame panel = cartesian({0, 0, 100, 100}, 0, 2, 0, 10);
    const DataFrame edges = frame_of({{"xmin", number_column({0.5, 1.5, kGridMarksNaN, 0})},
                                      {"xmax", number_column({1.5, 0.5, 1, 2})},
                                      {"ymin", number_column({2, 8, 1, 0})},
                                      {"ymax", number_column({6, 4, 2, 10})}});
    LayerSpec layer = grid_marks_layer_with("rect", "tooltip = \"{x}/{y}\"\n");
    const auto out = layers_build(layer, edges, panel, PlotStyle{}, 0, nullptr, false);
    ASSERT_EQ(out.size(), 3u);
    const struct {
        float x, y, w, h;
        // The original row number survives the skipping of row 2, whose xmin is NaN, so the third
        // tile still reports row 3. Hover and tooltips would otherwise point at the wrong data.
        std::uint64_t row;
    } expected[] = {{25, 40, 50, 40, 0}, {25, 20, 50, 40, 1}, {0, 0, 100, 100, 3}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& r = only_child<prim::Rect>(out[i]);
        EXPECT_FLOAT_EQ(r.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(r.y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(r.width, expected[i].w) << i;
        EXPECT_FLOAT_EQ(r.height, expected[i].h) << i;
        EXPECT_EQ(r.fill, "#0072b2");
        EXPECT_EQ(group_of(out[i]).row_index, expected[i].row);
    }
    // Row 1 has its edges the wrong way round. The rectangle is drawn with them put in order, but
    // the tooltip shows xmin and ymin as they stand in the data, 1.5 and 8.
    EXPECT_EQ(row_role(out[1]).tooltip, "1.5/8");
    // A value column colours them on the blue ramp.
    DataFrame valued = edges;
    // The column needs a value for the skipped row too, as it is matched to the edges by row.
    valued.insert("z", number_column({0, 1, 0.5, 1}));
    const auto coloured = layers_build(layer, valued, panel, PlotStyle{}, 0, nullptr, false);
    EXPECT_EQ(only_child<prim::Rect>(coloured[0]).fill, "#f7fbff");
    EXPECT_EQ(only_child<prim::Rect>(coloured[1]).fill, "#08306b");
}

// ---- heatmap

HeatmapParams heat_params() {
    HeatmapParams p;
    p.low = "#ffffff";
    p.high = "#000000";
    return p;
}

TEST(HeatmapMark, PaddedCellsWithContrastingLabels) {
    const PanelFrame panel = cartesian({0, 0, 80, 60}, 0, 1, 0, 1);
    const DataFrame grid = frame_of({{"x", number_column({0, 1, 0, 1})},
                                     {"y", number_column({0, 0, 1, 1})},
                                     {"fill", number_column({0, 1, 2, 3})}});
    const auto out = mark::tile::build(heat_params(), grid, panel);
    ASSERT_EQ(out.size(), 8u);  // a rect and a label per cell
    const auto& first = as<prim::Rect>(out[0]);
    // The 80 x 60 panel holds 2 x 2 cells of 40 x 30, each inset by 2 on every side. The first
    // cell is in the bottom row, which starts at y = 30, so its rect starts at 32 and measures 36
    // x 26; its label sits at the cell's centre, (20, 45).
    EXPECT_FLOAT_EQ(first.x, 2);
    EXPECT_FLOAT_EQ(first.y, 32);
    EXPECT_FLOAT_EQ(first.width, 36);
    EXPECT_FLOAT_EQ(first.height, 26);
    EXPECT_EQ(first.fill, "#ffffff");
    const auto& light = as<prim::Text>(out[1]);
    EXPECT_EQ(light.text, "0");
    EXPECT_EQ(light.fill, "#000000");  // the value colour on a light cell
    EXPECT_FLOAT_EQ(light.x, 20);
    EXPECT_FLOAT_EQ(light.y, 45);
    EXPECT_EQ(as<prim::Text>(out[7]).fill, "#ffffff");  // on the darkest cell
    EXPECT_EQ(as<prim::Rect>(out[6]).y, 2);             // y = 1 is the top row

    HeatmapParams wide = heat_params();
    // Padding is held to 0.49 of the shorter cell side, here 0.49 * 30 = 14.7, so a rect keeps a
    // positive size: 40 - 29.4 = 10.6 wide and 30 - 29.4 = 0.6 high.
    wide.padding = 100;
    const auto padded = mark::tile::build(wide, grid, panel);
    const auto& inset = as<prim::Rect>(padded[0]);
    EXPECT_FLOAT_EQ(inset.x, 14.7f);
    EXPECT_NEAR(inset.width, 10.6f, 1e-4);
    EXPECT_NEAR(inset.height, 0.6f, 1e-4);
}

TEST(HeatmapMark, CountsPointsIntoBins) {
    const PanelFrame panel = cartesian({0, 0, 100, 100}, 0, 1, 0, 1);
    HeatmapParams p = heat_params();
    p.bins = 2;
    // With no value column the points are counted instead. The largest x and y, both 1, belong to
    // the last bin and not to a third one, and the empty bin draws neither rect nor label.
    const auto out = mark::tile::build(
        p, frame_of({{"x", number_column({0, 1, 1})}, {"y", number_column({0, 1, 0})}}), panel);
    ASSERT_EQ(out.size(), 6u);
    // Bins (0, 0), (1, 0) in the bottom row, then (1, 1) on top.
    const float corners[3][2] = {{2, 52}, {52, 52}, {52, 2}};
    for (int i = 0; i < 3; ++i) {
        const auto& cell = as<prim::Rect>(out[2 * i]);
        EXPECT_FLOAT_EQ(cell.x, corners[i][0]);
        EXPECT_FLOAT_EQ(cell.y, corners[i][1]);
        // Each bin holds one point, which is also the highest count, so all are at the high end.
        // Equal counts do not fall to the middle of the ramp as equal values do for the rect mark.
        EXPECT_EQ(cell.fill, "#000000");
        EXPECT_EQ(as<prim::Text>(out[2 * i + 1]).text, "1");
    }
    // When all x are equal the range has no width to cut into bins, and nothing is drawn.
    EXPECT_TRUE(
        mark::tile::build(p, frame_of({{"x", number_column({2, 2, 2})}, {"y", number_column({0, 1, 0})}}), panel)
            .empty());
}

TEST(HeatmapMark, ShowValuesFlag) {
    // The text "false" turns the labels off, but the number 0 leaves them on.
    EXPECT_FALSE(mark::tile::read_params(grid_marks_layer_with("heatmap", "show_values = \"false\"\n"), LayerStyle{}, PlotStyle{})
                     .show_values);
    EXPECT_TRUE(
        mark::tile::read_params(grid_marks_layer_with("heatmap", "show_values = 0\n"), LayerStyle{}, PlotStyle{}).show_values);
}

TEST(GridCounts, HugeCountsAreCapped) {
    // Without a "levels" line the contour takes its level count from "bins", as the second case
    // shows with 999. The last case leaves out "bins", so the heatmap and hex marks show their
    // defaults of 20 and 15. A value such as 1e30 does not fit a 64-bit integer, so it must be
    // bounded before it is converted.
    const struct {
        const char* lines;
        std::uint64_t heat, hex, levels;
    } cases[] = {{"bins = 1e9\n", 1000, 1000, 1000},
                 {"bins = 999\n", 999, 999, 999},
                 {"bins = 1e30\nlevels = 1000.5\n", 1000, 1000, 1000},
                 {"levels = 12\n", 20, 15, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(mark::tile::read_params(grid_marks_layer_with("heatmap", c.lines), LayerStyle{}, PlotStyle{}).bins, c.heat);
        EXPECT_EQ(mark::hex::read_params(grid_marks_layer_with("hex", c.lines), LayerStyle{}, PlotStyle{}).bins, c.hex);
        EXPECT_EQ(mark::contour::read_params(grid_marks_layer_with("contour", c.lines), LayerStyle{}, PlotStyle{}).levels,
                  c.levels);
    }
    // A record filled by hand is bounded as well.
    HeatmapParams p = heat_params();
    // This path does not go through read_params, so build has to apply the limit of 1000 itself;
    // otherwise it would face a billion bins per side.
    p.bins = 1000000000;
    p.show_values = false;
    const auto cells = mark::tile::build(
        p, frame_of({{"x", number_column({0, 1})}, {"y", number_column({0, 1})}}), cartesian({0, 0, 100, 100}, 0, 1, 0, 1));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_NEAR(as<prim::Rect>(cells[0]).width, 0.002, 1e-5);  // cells 0.1 wide, pad 0.049
}

// ---- hex

TEST(HexMark, GeometryOfTheHoneycomb) {
    // The column step is 300 / 15 = 20, the radius 20 / sqrt(3) = 11.547 and the row step 1.5
    // radii. With a gap of 0 the hexagon is drawn half a pixel larger, so neighbours overlap
    // slightly; a gap of 3 is taken off the plain radius instead, and the drawn radius never falls
    // below 1.
    const HexGeometry g = hex_geometry(300, 15, 0);
    EXPECT_NEAR(g.radius, 11.547, 1e-3);
    EXPECT_FLOAT_EQ(g.column_step, 20);
    EXPECT_NEAR(g.row_step, 17.32, 1e-2);
    EXPECT_NEAR(g.drawn_radius, 12.047, 1e-3);
    EXPECT_NEAR(hex_geometry(300, 15, 3).drawn_radius, 8.547, 1e-3);
    EXPECT_FLOAT_EQ(hex_geometry(300, 15, 20).drawn_radius, 1.0f);
}

HexParams hex_params() {
    HexParams p;
    p.low = "#ffffff";
    p.high = "#000000";
    return p;
}

TEST(HexMark, BackgroundHoneycombAndHalfwayPoints) {
    const PanelFrame panel = cartesian({0, 0, 300, 300}, 0, 300, 0, 300);
    // The only row has a NaN x and counts nowhere, which leaves the background hexagons alone, all
    // in the low colour.
    const DataFrame none = frame_of({{"x", number_column({kGridMarksNaN})}, {"y", number_column({1})}});
    const auto background = mark::hex::build(hex_params(), none, panel);
    // Rows -1 .. 18 and columns -1 .. 16 that pass the margins.
    EXPECT_GT(background.size(), 15u * 17u);
    for (const auto& p : background) EXPECT_EQ(as<prim::Polygon>(p).fill, "#ffffff");
    HexParams bare = hex_params();
    bare.background = false;
    EXPECT_TRUE(mark::hex::build(bare, none, panel).empty());

    // (150, 300) is pixel (150, 0): halfway between the centres of columns 7
    // and 8 of row 0; it goes to column 7, centred at (140, 0).
    const auto one =
        mark::hex::build(bare, frame_of({{"x", number_column({150})}, {"y", number_column({300})}}), panel);
    ASSERT_EQ(one.size(), 1u);
    const auto& hexagon = as<prim::Polygon>(one[0]);
    ASSERT_EQ(hexagon.points.size(), 6u);
    const float J = hex_geometry(300, 15, 0).drawn_radius;
    // Corners start at 30 degrees (0.5235988 radians) and advance by 60. Pixel y grows downwards,
    // so the positive sine puts corner 0 at the lower right, corner 1 at the bottom and corner 4,
    // at 270 degrees, at the top.
    EXPECT_NEAR(hexagon.points[0].x, 140 + J * std::cos(0.5235988f), 1e-4);  // lower right
    EXPECT_NEAR(hexagon.points[0].y, J * 0.5f, 1e-4);
    EXPECT_NEAR(hexagon.points[1].x, 140, 1e-4);  // bottom
    EXPECT_NEAR(hexagon.points[4].y, -J, 1e-4);  // top
    EXPECT_EQ(hexagon.fill, "#000000");
    EXPECT_FALSE(hexagon.stroke);
}

TEST(HexMark, CountsShareTheRamp) {
    const PanelFrame panel = cartesian({0, 0, 300, 300}, 0, 300, 0, 300);
    HexParams p = hex_params();
    p.background = false;
    p.stroke_width = 0.5f;
    const auto out = mark::hex::build(
        p, frame_of({{"x", number_column({150, 150, 40})}, {"y", number_column({150, 150, 40})}}), panel);
    ASSERT_EQ(out.size(), 2u);
    std::vector<std::string> fills = {*as<prim::Polygon>(out[0]).fill, *as<prim::Polygon>(out[1]).fill};
    // Sorting keeps the check free of the order in which the hexagons come out. The counts are 2
    // and 1, so the ramp positions are 2/2 and 1/2: black, and 127.5 rounded to 128, which is 80
    // in hex.
    std::sort(fills.begin(), fills.end());
    EXPECT_EQ(fills, (std::vector<std::string>{"#000000", "#808080"}));
    ASSERT_TRUE(as<prim::Polygon>(out[0]).stroke);
    EXPECT_EQ(as<prim::Polygon>(out[0]).stroke->color, "#000000");
    EXPECT_FLOAT_EQ(as<prim::Polygon>(out[0]).stroke->width, 0.5f);
}

// A hex layer asked for far more bins than its panel has pixels: the
// honeycomb stops at a lattice of one pixel radius (drawn half a pixel
// larger), so the plot is drawn in bounded time instead of as a million
// sub-pixel hexagons; a modest bin count is drawn as asked.
TEST(HexMark, BinsBeyondThePanelsPixelsStopAtOnePixel) {
    const CsvSource source = CsvSource::parse("x,y\n1,1\n2,3\n3,2\n4,5\n");
    // A drawn radius of 0 marks the case whose bin count is not limited; the other two must both
    // end at the one-pixel lattice.
    for (const auto& [bins, drawn_radius] : {std::pair{"1000", 1.5f}, std::pair{"1e12", 1.5f}, std::pair{"40", 0.0f}}) {
        SCOPED_TRACE(bins);
        auto parsed = plot_parse(std::string("[plot]\nwidth = 400\nheight = 300\n[[layer]]\nmark = \"hex\"\n"
                                             "aes = { x = \"A2:A5\", y = \"B2:B5\" }\nparams = { bins = ") +
                                 bins + " }\n");
        ASSERT_TRUE(parsed) << parsed.message();
        auto built = plot_build(*parsed, source);
        ASSERT_TRUE(built) << built.message();
        std::vector<const prim::Polygon*> hexagons;
        float panel_width = 0.0f;
        for (const Primitive& p : built->primitives) {
            if (const auto* polygon = std::get_if<prim::Polygon>(&p)) hexagons.push_back(polygon);
            // Axes and margins take part of the 400 pixels, so the width that the bins divide is
            // read back from the clip rectangle.
            if (const auto* clip = std::get_if<prim::ClipRect>(&p)) panel_width = clip->width;
        }
        ASSERT_FALSE(hexagons.empty());
        ASSERT_GT(panel_width, 0.0f);
        // Points 1 and 4 are the bottom and top corners.
        const float J = (hexagons[0]->points[1].y - hexagons[0]->points[4].y) * 0.5f;
        if (drawn_radius > 0.0f) {
            // A radius of 1 needs a column step of sqrt(3), hence the division. Cutting the count
            // down to a whole number makes the step slightly wider, never narrower: a width of 340
            // gives 196 columns, a radius of about 1.0015 and a drawn radius just above 1.5, so
            // the lower bound below holds.
            const float finest = hex_geometry(panel_width, std::uint64_t(panel_width / 1.7320508f), 0).drawn_radius;
            EXPECT_NEAR(J, finest, 1e-3);
            EXPECT_GE(J, drawn_radius);
            EXPECT_LT(hexagons.size(), 100000u);
        } else {
            EXPECT_NEAR(J, hex_geometry(panel_width, 40, 0).drawn_radius, 1e-3);
        }
    }
}

// ---- contour

DataFrame grid_rows(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z) {
    return frame_of({{"x", number_column(x)}, {"y", number_column(y)}, {"z", number_column(z)}});
}

// Ends are compared in order, so a segment with the right points but the opposite direction fails.
void expect_segment(const ContourSegment& s, double x1, double y1, double x2, double y2) {
    EXPECT_NEAR(s.x1, x1, 1e-12);
    EXPECT_NEAR(s.y1, y1, 1e-12);
    EXPECT_NEAR(s.x2, x2, 1e-12);
    EXPECT_NEAR(s.y2, y2, 1e-12);
}

TEST(ContourMark, TwoByTwoCellAndItsLevels) {
    // a = (0, 0) 0, b = (1, 0) 1, d = (1, 1) 2, e = (0, 1) 1.
    const ContourGrid grid = mark::contour::grid_of({0, 1, 1, 0}, {0, 0, 1, 1}, {0, 1, 2, 1});
    // Crossings are interpolated along the cell's edges. From a to b the value rises from 0 to 1,
    // so 2/3 is met at x = 2/3, and likewise on the left edge. For 4/3 the right edge runs from 1
    // to 2 and is cut a third of the way up.
    const auto low = mark::contour::level_segments(grid, 2.0 / 3.0);
    ASSERT_EQ(low.size(), 1u);
    expect_segment(low[0], 2.0 / 3.0, 0, 0, 2.0 / 3.0);  // bottom -> left
    const auto high = mark::contour::level_segments(grid, 4.0 / 3.0);
    ASSERT_EQ(high.size(), 1u);
    expect_segment(high[0], 1, 1.0 / 3.0, 1.0 / 3.0, 1);  // right -> top

    ContourParams p;
    p.levels = 1;  // raised to 2
    p.filled = false;
    const PanelFrame panel = cartesian({0, 0, 300, 300}, 0, 1, 0, 1);
    const auto out = mark::contour::build(p, grid_rows({0, 1, 1, 0}, {0, 0, 1, 1}, {0, 1, 2, 1}), panel);
    ASSERT_EQ(out.size(), 2u);
    const auto& first = as<prim::Polyline>(out[0]);
    ASSERT_EQ(first.points.size(), 2u);
    // The two levels split the range 0 to 2 into three equal parts, so the first is 2/3. Its
    // crossing at x = 2/3, y = 0 lands on pixel (200, 300).
    EXPECT_FLOAT_EQ(first.points[0].x, 200);
    EXPECT_FLOAT_EQ(first.points[0].y, 300);
    EXPECT_FALSE(first.fill);
}

TEST(ContourMark, SaddleCutsOffTheCornersAbove) {
    const ContourGrid grid = mark::contour::grid_of({0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 1, 0});
    // The corner average is 0.5, so one level lies below it and one above. Both pair the crossings
    // the same way, around the high corners a and d, which means the average does not decide the
    // pairing.
    for (const double c : {1.0 / 3.0, 2.0 / 3.0}) {
        const auto s = mark::contour::level_segments(grid, c);
        ASSERT_EQ(s.size(), 2u);
        expect_segment(s[0], 1 - c, 0, 0, 1 - c);  // around a
        expect_segment(s[1], 1, c, c, 1);          // around d
    }
}

TEST(ContourMark, HolesFlatSurfacesRingsAndRowOrder) {
    const std::vector<double> x = {0, 1, 2, 0, 1, 2, 0, 1, 2}, y = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    const PanelFrame panel = cartesian({0, 0, 300, 300}, 0, 2, 0, 2);
    ContourParams p;
    p.levels = 3;
    // A NaN node: no cell of its own and no segments around it.
    const auto hole = mark::contour::build(p, grid_rows(x, y, {0, 1, 2, 1, kGridMarksNaN, 3, 2, 3, 4}), panel);
    EXPECT_EQ(hole.size(), 8u);
    for (const auto& prim : hole) EXPECT_TRUE(std::holds_alternative<prim::Rect>(prim));
    // All z equal: nothing at all.
    EXPECT_TRUE(mark::contour::build(p, grid_rows(x, y, std::vector<double>(9, 5)), panel).empty());
    // A peak in the middle: one closed ring per level.
    p.filled = false;
    const std::vector<double> peak = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    const auto rings = mark::contour::build(p, grid_rows(x, y, peak), panel);
    ASSERT_EQ(rings.size(), 3u);
    const auto& ring = as<prim::Polyline>(rings[0]).points;
    // Each of the four cells around the peak adds one segment. Joined end to end they give four
    // points plus the first one repeated, which closes the ring.
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.front(), ring.back());
    // Rows in another order, and an earlier duplicate overwritten, draw the same.
    p.filled = true;
    const auto ordered = mark::contour::build(p, grid_rows(x, y, peak), panel);
    std::vector<double> sx = {2, 1, 1, 0, 2, 0, 1, 2, 0, 1}, sy = {2, 1, 1, 0, 0, 2, 0, 1, 1, 2};
    // Node (1, 1) comes twice, first with 9 and then with 1, and the later row wins. Had the 9
    // stayed, the value range and with it all levels would differ.
    std::vector<double> sz = {0, 9, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(mark::contour::build(p, grid_rows(sx, sy, sz), panel), ordered);
}

TEST(ContourMark, EdgeCellsReachTheDomainOnTransformedAxes) {
    PanelFrame panel = cartesian({0, 0, 300, 300}, 0, 1, 0, 1);  // x in decades 1 .. 10
    // The domain is given in transformed units, so 0 to 1 means 1 to 10, while the x values in the
    // rows stay untransformed.
    panel.x_transform = AxisTransform::Log10;
    ContourParams p;
    p.low = "#ffffff";
    p.high = "#000000";
    const auto out = mark::contour::build(p, grid_rows({2, 5, 2, 5}, {0, 0, 1, 1}, {0, 1, 2, 3}), panel);
    ASSERT_GE(out.size(), 4u);
    const auto& left = as<prim::Rect>(out[0]);
    // Cells are listed column by column from the bottom up, so index 2 is the bottom cell of the
    // second column.
    const auto& right = as<prim::Rect>(out[2]);
    EXPECT_FLOAT_EQ(left.x, 0);
    EXPECT_GT(left.width, 0);
    EXPECT_FLOAT_EQ(right.x + right.width, 300);
    // The two cells share one boundary, leaving neither gap nor overlap, and the outer ones
    // stretch to the panel's sides although the data covers just 2 to 5.
    EXPECT_FLOAT_EQ(left.x + left.width, right.x);
    // The identity axis keeps its ends: y runs from 0 to 1 on both sides.
    EXPECT_FLOAT_EQ(as<prim::Rect>(out[1]).y, 0);
    EXPECT_FLOAT_EQ(left.y + left.height, 300);
}

}  // namespace
}  // namespace plotdsl
