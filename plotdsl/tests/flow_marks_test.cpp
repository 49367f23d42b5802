// The marks of flows, ranks and comparisons: sankey diagrams, chord
// networks, bump charts, dumbbells, and bubbles over a map.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/builder/layers.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/marks/bump.h"
#include "plotdsl/marks/dumbbell.h"
#include "plotdsl/marks/geo_points.h"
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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

LayerSpec layer_with(const std::string& mark, const std::string& lines = "") {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

// ---- dumbbell

// x 0..10 over 400 px, categories 0..2 over 300 px.
const PanelFrame kDumbbellPanel = cartesian({0, 0, 400, 300}, 0, 10, 0, 2);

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
                                         {"xmax", number_column({kNaN, 3})}}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(only_child<prim::Circle>(out[0]).cx, 40);
    EXPECT_EQ(only_child<prim::Circle>(out[0]).fill, "#4292c6");
    EXPECT_TRUE(row_role(out[0]).tooltip);
    EXPECT_NE(*row_role(out[0]).tooltip, "1 to {y}");
    EXPECT_EQ(*row_role(out[1]).tooltip, "2 to 3");
    EXPECT_EQ(group_of(out[1]).children.size(), 3u);

    const auto no_end = dumbbells(layer_with("dumbbell"), frame_of({{"y", text_column({"A"})},
                                                                   {"xmin", number_column({1})}}));
    ASSERT_EQ(no_end.size(), 1u);
    EXPECT_EQ(group_of(no_end[0]).children.size(), 1u);
    EXPECT_TRUE(dumbbells(layer_with("dumbbell"), frame_of({{"y", text_column({"A"})}})).empty());
}

// ---- bump

// Panel left 50, width 400; x 0..10, ranks 0..4.
const PanelFrame kBumpPanel = cartesian({50, 0, 400, 200}, 0, 10, 0, 4);

std::vector<Primitive> bumps(const BumpParams& p, const DataFrame& data, std::optional<std::string> tooltip = {}) {
    return mark::bump::build(p, data, kBumpPanel, PlotStyle{}, 2, tooltip, std::nullopt);
}

// The centre pixels of the dots of a build, in order.
std::vector<PlotPoint> dots(const std::vector<Primitive>& out) {
    std::vector<PlotPoint> got;
    for (const Primitive& p : out) {
        if (const auto* g = std::get_if<prim::Group>(&p)) {
            const auto& c = std::get<prim::Circle>(g->children.at(0));
            got.push_back({c.cx, c.cy});
        }
    }
    return got;
}

float rank_pixel(double rank) { return static_cast<float>(200 - rank * 50); }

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
    EXPECT_FLOAT_EQ(tied[0].y, rank_pixel(2));
    EXPECT_FLOAT_EQ(tied[1].y, rank_pixel(1));
}

TEST(BumpMark, SeriesRunInXOrderThroughMeanRanks) {
    BumpParams unranked;
    unranked.rank = false;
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
    EXPECT_FLOAT_EQ(path.segments[1].v[0], 110);  // the mid x of 1 and 2
    EXPECT_FLOAT_EQ(path.segments[1].v[1], rank_pixel(1));
    EXPECT_FLOAT_EQ(path.segments[1].v[3], rank_pixel(2.5));
    EXPECT_FLOAT_EQ(path.segments[2].v[4], 170);  // x = 3 last
    EXPECT_EQ(path.stroke->color, "A");
    const auto got = dots(out);
    EXPECT_FLOAT_EQ(got[1].y, rank_pixel(2.5));  // ranks 2 and 3 at x = 2
    EXPECT_EQ(group_of(out[2]).row_index, 2u);    // the first row of that x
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
    EXPECT_FLOAT_EQ(right[0].x, 307);
    EXPECT_FLOAT_EQ(right[1].x, 452);
    EXPECT_EQ(right[0].text, "A");
    EXPECT_EQ(right[0].baseline, TextBaseline::Middle);
    EXPECT_EQ(right[0].clip, kNeverClip);
    EXPECT_NEAR(right[0].font_size, 13.333333f, 1e-5f);
    EXPECT_TRUE(labels("show_labels = \"none\"\n").empty());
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
    EXPECT_EQ(as<prim::Path>(out[0]).stroke->color, "#ff0000");
    EXPECT_EQ(only_child<prim::Circle>(out[3]).fill, PlotStyle{}.palette.front());
    EXPECT_TRUE(bumps(BumpParams{}, frame_of({{"x", number_column({1})}, {"y", number_column({1})}})).empty());
}

// ---- geo points

// Equirectangular around the equator: plane units are degrees; the panel
// shows the globe at one pixel per degree.
const PanelFrame kGlobe = cartesian({0, 0, 360, 180}, -180, 180, -90, 90);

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
    const DataFrame data = frame_of({{"lon", number_column({0, 300, kNaN})},
                                     {"lat", number_column({45, 0, 0})},
                                     {"fill", DataColumn{DataColumn::Texts{"#abcdef", std::nullopt, "#000000"}}}});
    detail::reset_reported_marks();
    LogCapture log;
    const auto outlined =
        layers_build(layer_with("geo_points", "stroke = \"#000000\"\nstroke_width = 2\nfill = \"#111111\"\n"),
                     data, kGlobe, PlotStyle{}, 0, &map, false);
    ASSERT_EQ(outlined.size(), 2u);
    const auto& first = as<prim::Circle>(outlined[0]);
    EXPECT_FLOAT_EQ(first.cy, 45);
    EXPECT_EQ(first.fill, "#abcdef");
    ASSERT_TRUE(first.stroke);
    EXPECT_EQ(first.stroke->color, "#000000");
    EXPECT_FLOAT_EQ(first.stroke->width, 2);
    const auto& far = as<prim::Circle>(outlined[1]);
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
