/*
 * Follows layers from their specification to drawn primitives and hover data. Text positions are
 * turned into numbers by `encode_layer_positions`, or by `prepare_dumbbell_rows` for dumbbells,
 * `layers_build` picks the routine for the mark, and `collect_hover_data` walks the primitives it
 * returns. Most layers are parsed from TOML by `layer_of` and drawn in one fixed panel, so
 * expected pixel positions can be worked out by hand. The record of reported marks outlives a
 * single test, so the tests that count log lines reset it before they start capturing.
 */
#include "plotdsl/builder/layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/nan_equal.h"
#include "plotdsl/tests/log_capture.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;
using testing::only_child;
using testing::LogCapture;
using testing::parse_layer;
using testing::parse_ok;

// NaN is unequal to itself, so columns that contain it are compared with `expect_numbers` instead
// of EXPECT_EQ.
constexpr double kLayersNaN = std::numeric_limits<double>::quiet_NaN();

// The mark is pasted between quotes without escaping, and `lines` must consist of complete TOML
// lines that do not set `mark` again, since TOML forbids duplicate keys.
LayerSpec layer_of(const std::string& mark, const std::string& lines = "") {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

// An x range of 0 to 2 over 100 pixels puts the values 0, 1 and 2 at pixels 0, 50 and 100.
const PanelFrame kLayersPanel = cartesian({0, 0, 100, 100}, 0, 2, 0, 10);

// In each row ymin <= y <= ymax, which gives the interval marks something to draw. The table of
// kinds further down depends on exactly these columns: adding one could make a kind draw that is
// expected to stay empty.
DataFrame numbers_xy() {
    return frame_of({{"x", number_column({0, 1, 2})},
                     {"y", number_column({1, 2, 3})},
                     {"ymin", number_column({0.5, 1, 2})},
                     {"ymax", number_column({1.5, 3, 4})}});
}

// `index` is the position of the layer in the plot. It selects the default colour and is the
// number by which `collect_hover_data` later recognises the layer's groups.
std::vector<Primitive> build(const LayerSpec& layer, const DataFrame& data, const PlotStyle& style = PlotStyle{},
                             std::uint64_t index = 0, bool x_by_row = false) {
    return layers_build(layer, data, kLayersPanel, style, index, nullptr, x_by_row);
}

// Opacity is clamped to 0 through 1, and a quoted number is ignored, which leaves the layer fully
// opaque.
TEST(LayersBuild, SharedOpacityAndDefaultColour) {
    const struct {
        const char* lines;
        float opacity;
    } alphas[] = {{"alpha = 1.7\n", 1.0f}, {"alpha = -0.2\n", 0.0f}, {"alpha = \"0.5\"\n", 1.0f}};
    for (const auto& a : alphas) {
        const auto drawn = build(layer_of("points", a.lines), numbers_xy());
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(only_child<prim::Circle>(drawn[0]).opacity, a.opacity) << a.lines;
    }
    PlotStyle three;
    three.palette = {"#111111", "#222222", "#333333"};
    // The palette wraps around: layer 4 with three colours takes entry 4 % 3 = 1.
    EXPECT_EQ(only_child<prim::Circle>(build(layer_of("points"), numbers_xy(), three, 4)[0]).fill, "#222222");
    PlotStyle empty;
    empty.palette.clear();
    // With no colours there is nothing to wrap around, so a fixed fallback colour is used.
    EXPECT_EQ(only_child<prim::Circle>(build(layer_of("points"), numbers_xy(), empty, 4)[0]).fill, "#4292c6");
    // A line without "stroke" takes the default colour, never its fill.
    const auto line = build(layer_of("line", "fill = \"red\"\n"), numbers_xy(), three, 1);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(as<prim::Polyline>(line[0]).stroke.color, "#222222");
}

// Numbering by row needs at least one visible layer, and every visible layer must be of a row
// kind. One visible area layer switches it off for the whole plot, while a hidden one does not
// count.
TEST(LayersBuild, TextXIsNumberedByRowOnlyInPlotsOfRowMarks) {
    EXPECT_TRUE(plot_x_by_row(parse_ok("[[layer]]\nmark = \"bars\"\n[[layer]]\nmark = \"points\"\n").layers));
    EXPECT_FALSE(plot_x_by_row(parse_ok("[[layer]]\nmark = \"bars\"\n[[layer]]\nmark = \"area\"\n").layers));
    EXPECT_TRUE(plot_x_by_row(
        parse_ok("[[layer]]\nmark = \"bars\"\n[[layer]]\nmark = \"area\"\nhide = true\n").layers));
    EXPECT_FALSE(plot_x_by_row(parse_ok("[[layer]]\nmark = \"bars\"\nhide = true\n").layers));

    // The repeated "a" separates the two modes. By row it gets position 2 and lands at pixel 100;
    // by category it shares position 0 with the first row. The missing x has no position, so four
    // rows give three circles.
    const DataFrame data = frame_of(
        {{"x", text_column({"a", "b", "a", std::nullopt})}, {"y", number_column({1, 2, 3, 4})}});
    const auto centres = [&](bool by_row) {
        std::vector<float> xs;
        for (const Primitive& p : build(layer_of("points"), data, PlotStyle{}, 0, by_row)) {
            xs.push_back(only_child<prim::Circle>(p).cx);
        }
        return xs;
    };
    EXPECT_EQ(centres(true), (std::vector<float>{0, 50, 100}));
    EXPECT_EQ(centres(false), (std::vector<float>{0, 50, 0}));
    // The missing category keeps its row and becomes NaN, so the encoded column stays aligned with
    // the other columns.
    expect_numbers(encode_layer_positions(MarkKind::Bars, data, true)->find("x")->to_numbers(), {0, 1, 2, kLayersNaN});
    expect_numbers(encode_layer_positions(MarkKind::Bars, data, false)->find("x")->to_numbers(), {0, 1, 0, kLayersNaN});
}

// The flag affects x alone: with it set, the violin's x counts rows as 0, 1, 2 while its y is
// still numbered by category as 0, 1, 0.
TEST(LayersBuild, WhichColumnsEachKindNumbers) {
    const DataFrame texts = frame_of({{"x", text_column({"p", "q", "p"})}, {"y", text_column({"u", "v", "u"})}});
    const auto boxplot = encode_layer_positions(MarkKind::Boxplot, texts, false);
    ASSERT_TRUE(boxplot);
    EXPECT_EQ(*boxplot->find("x"), *texts.find("x"));  // its builder places text categories itself
    EXPECT_EQ(*boxplot->find("y"), number_column({0, 1, 0}));
    const auto violin = encode_layer_positions(MarkKind::Violin, texts, true);
    EXPECT_EQ(*violin->find("x"), number_column({0, 1, 2}));
    EXPECT_EQ(*violin->find("y"), number_column({0, 1, 0}));
    // These kinds get an empty result even for text columns, so a caller has to handle the absence
    // of an encoded frame.
    for (MarkKind kind : {MarkKind::Pie, MarkKind::Treemap, MarkKind::Dumbbell, MarkKind::Hline}) {
        EXPECT_FALSE(encode_layer_positions(kind, texts, false)) << mark_name(kind);
    }
    // Numeric data is borrowed as it is.
    EXPECT_FALSE(encode_layer_positions(MarkKind::Points, numbers_xy(), true));
}

// Sorting comes first and numbering second, so x counts categories in their sorted order. By end
// value the rows run C (3), B (5), A (9), and C gets position 0. Sort words are matched without
// regard to case.
TEST(DumbbellRows, SortedThenCategoriesNumberedIntoX) {
    const DataFrame data = frame_of({{"y", text_column({"A", "B", "C"})},
                                     {"xmin", number_column({1, 4, 2})},
                                     {"xmax", number_column({9, 5, 3})},
                                     {"note", DataColumn{DataColumn::Bools{1, 0}}}});
    const auto by_end = prepare_dumbbell_rows(data, "END");
    ASSERT_TRUE(by_end);
    EXPECT_EQ(*by_end->find("y"), text_column({"C", "B", "A"}));
    EXPECT_EQ(*by_end->find("x"), number_column({0, 1, 2}));
    EXPECT_EQ(*by_end->find("xmax"), number_column({3, 5, 9}));
    // `note` has only two values for three rows. Row C has none, so after sorting the column
    // starts with the missing marker instead of shifting the values of the other rows.
    EXPECT_EQ(*by_end->find("note"), (DataColumn{DataColumn::Bools{DataColumn::kMissingBool, 0, 1}}));

    // Changes 8, 1, 1: the stable sort keeps B before C.
    EXPECT_EQ(*prepare_dumbbell_rows(data, "change")->find("y"), text_column({"B", "C", "A"}));
    EXPECT_EQ(*prepare_dumbbell_rows(data, "Change_Signed")->find("y"), text_column({"B", "C", "A"}));
    // An unknown sort word leaves the rows in place, but the categories are still numbered.
    const auto unknown = prepare_dumbbell_rows(data, "largest");
    EXPECT_EQ(*unknown->find("y"), text_column({"A", "B", "C"}));
    EXPECT_EQ(*unknown->find("x"), number_column({0, 1, 2}));
    // A repeated category shares its position; a number y is its own.
    EXPECT_EQ(*prepare_dumbbell_rows(frame_of({{"y", text_column({"A", "B", "A"})}}), "original")->find("x"),
              number_column({0, 1, 0}));
    EXPECT_EQ(*prepare_dumbbell_rows(frame_of({{"y", number_column({7, 3})}}), "original")->find("x"),
              number_column({7, 3}));
    // With no sorting to do and no y to number, there is no new frame to return.
    EXPECT_FALSE(prepare_dumbbell_rows(frame_of({{"xmin", number_column({1})}}), "original"));
}

// A NaN key compares false with everything, which breaks the strict weak ordering that the
// standard sorts require. The result must therefore not rest on calling one with a plain
// less-than. Here the NaN acts as a wall: row 11 has key 9, smaller than all keys above, and still
// does not pass row 10.
TEST(DumbbellRows, NaNKeysStayInPlaceAndLongFramesSortStably) {
    std::vector<double> xmin(20);
    for (int i = 0; i < 20; ++i) xmin[i] = 20 - i;
    xmin[10] = kLayersNaN;
    std::vector<double> row(20);
    for (int i = 0; i < 20; ++i) row[i] = i;
    const auto sorted = prepare_dumbbell_rows(frame_of({{"xmin", number_column(xmin)}, {"id", number_column(row)}}),
                                              "start");
    const std::vector<double> ids = sorted->find("id")->to_numbers();
    // Rows 0..9 (keys 20..11) reverse among themselves, row 10 stays 10th,
    // rows 11..19 reverse below it.
    EXPECT_EQ(ids, (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 19, 18, 17, 16, 15, 14, 13, 12, 11}));

    std::vector<double> keys(50), order(50);
    for (int i = 0; i < 50; ++i) {
        // Yields 0, 2, 4, 1, 3 over and over, so each of the five keys occurs ten times and ties
        // are plentiful.
        keys[i] = (i * 7) % 5;
        order[i] = i;
    }
    const auto merged = prepare_dumbbell_rows(frame_of({{"xmax", number_column(keys)}, {"id", number_column(order)}}),
                                              "end");
    const std::vector<double> got_keys = merged->find("xmax")->to_numbers();
    const std::vector<double> got_ids = merged->find("id")->to_numbers();
    for (std::size_t i = 1; i < 50; ++i) {
        ASSERT_LE(got_keys[i - 1], got_keys[i]);
        // Ids were handed out in input order, so within a run of equal keys they must still rise
        // if the sort is stable.
        if (got_keys[i - 1] == got_keys[i]) {
            EXPECT_LT(got_ids[i - 1], got_ids[i]);
        }
    }
}

// The warning is repeated for each build, not reported once per kind: two geo_points builds leave
// two lines. The reset keeps marks reported by earlier tests from influencing the counts.
TEST(LayersBuild, MapKindsOutsideMapPanelsAreSkippedWithAWarning) {
    detail::reset_reported_marks();
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(build(layer_of("geo_points"), numbers_xy()).empty());
    }
    EXPECT_TRUE(build(layer_of("geo_region"), numbers_xy()).empty());
    EXPECT_EQ(log.count("WARN  plotdsl::builder::layers] geo_points layer in non-geo plot \u2014 skipping\n"), 2u);
    EXPECT_EQ(log.count("geo_region layer in non-geo plot \u2014 skipping"), 1u);
    EXPECT_EQ(log.count("not drawn yet"), 0u);
}

// Each kind must be in one of the sets below or be a map kind. A new MarkKind needs a route, a
// builder name at the same index and a place in one of these groups, or the test fails.
TEST(LayersBuild, EveryKindReachesItsRoutine) {
    const std::set<MarkKind> drawn = {MarkKind::Points,    MarkKind::Line,     MarkKind::Bars,
                                      MarkKind::StackedBars, MarkKind::Histogram, MarkKind::Linerange,
                                      MarkKind::Errorbar,  MarkKind::Pointrange, MarkKind::Crossbar,
                                      MarkKind::Spline,    MarkKind::Smooth,   MarkKind::Survival,
                                      MarkKind::Abline,    MarkKind::Hline,    MarkKind::Vline,
                                      MarkKind::Annotate,  MarkKind::Highlight, MarkKind::Area,
                                      MarkKind::Ribbon,    MarkKind::Text,     MarkKind::Label,
                                      MarkKind::Beeswarm,  MarkKind::Ridgeline, MarkKind::Dist,
                                      MarkKind::Tile,      MarkKind::Raster,   MarkKind::Rect,
                                      MarkKind::Heatmap,   MarkKind::Hex,      MarkKind::Waterfall};
    // Too few values per category in the x-y frame: nothing drawn or logged.
    const std::set<MarkKind> small_groups = {MarkKind::Violin};
    // Drawn from the columns their stat makes, which a plain x-y frame
    // lacks: nothing drawn, nothing logged.
    const std::set<MarkKind> stat_columns = {MarkKind::Density, MarkKind::Boxplot};
    // Drawn from columns an x-y frame lacks: ends, or angle and radius;
    // value and label, a z surface, prices, series names, or a start
    // value per category.
    const std::set<MarkKind> other_columns = {MarkKind::Segment,  MarkKind::Spoke,   MarkKind::Arrow,
                                              MarkKind::Contour,  MarkKind::Candlestick, MarkKind::Ohlc,
                                              MarkKind::Stream,   MarkKind::Treemap, MarkKind::Pie,
                                              MarkKind::Doughnut, MarkKind::Bump,    MarkKind::Dumbbell,
                                              MarkKind::Sankey,   MarkKind::Chord};
    // Indexed by the numeric value of MarkKind, so entries must follow the enum order and there
    // must be one for each kind. A name appears more than once where several kinds share a
    // routine.
    const char* builders[] = {
        "mark::points::build",     "mark::line::build",        "mark::bars::build",
        "mark::stacked_bar::build", "mark::histogram::build",  "mark::density::build",
        "mark::dist::build",       "mark::area::build",        "mark::ribbon::build",
        "mark::boxplot::build",    "mark::violin::build",      "mark::ridgeline::build",
        "mark::errorbar::build",   "mark::errorbar::build",    "mark::pointrange::build",
        "mark::crossbar::build",   "mark::smooth::build",      "mark::spline::build",
        "mark::survival::build",   "mark::text::build",        "mark::label::build",
        "mark::abline::build",     "mark::hline::build",       "mark::vline::build",
        "mark::rect::build",       "mark::rect::build",        "mark::rect::build",
        "mark::tile::build",       "mark::hex::build",         "mark::contour::build",
        "mark::segment::build",    "mark::segment::build",     "mark::candlestick::build",
        "mark::candlestick::build", "mark::waterfall::build",  "mark::dumbbell::build",
        "mark::beeswarm::build",   "mark::bump::build",        "mark::stream::build",
        "mark::annotate::build",   "mark::highlight::build",   "mark::arrow::build",
        "mark::sankey::build",     "mark::chord::build",       "mark::treemap::build",
        "mark::pie::build",        "mark::pie::build",         "geo_region_outlines",
        "mark::geo_points::build", "mark::geo_choropleth::build"};
    // Stops the test before the loop indexes the routes with a count that does not match.
    ASSERT_EQ(layer_routes().size(), kMarkKindCount);
    detail::reset_reported_marks();
    for (std::size_t i = 0; i < kMarkKindCount; ++i) {
        const auto kind = static_cast<MarkKind>(i);
        const LayerRoute& route = layer_routes()[i];
        EXPECT_EQ(route.kind, kind);
        EXPECT_EQ(route.builder, builders[i]) << mark_name(kind);
        // Created anew for each kind, so the text holds only what this one build logged.
        LogCapture log;
        LayerSpec layer = LayerSpec::for_mark(kind);
        const auto primitives = build(layer, numbers_xy());
        // Relies on the map kinds standing together at the end of the enum, starting with
        // GeoRegion.
        const bool map_kind = kind >= MarkKind::GeoRegion;
        if (drawn.count(kind)) {
            EXPECT_FALSE(primitives.empty()) << mark_name(kind);
            EXPECT_EQ(log.text, "") << mark_name(kind);
        } else if (stat_columns.count(kind) || other_columns.count(kind) || small_groups.count(kind)) {
            EXPECT_TRUE(primitives.empty()) << mark_name(kind);
            EXPECT_EQ(log.text, "") << mark_name(kind);
        } else if (map_kind) {
            EXPECT_EQ(log.count(std::string(mark_name(kind)) + " layer in non-geo plot"), 1u);
        } else {
            // Reached by a kind that was added to the enum but not to any set.
            ADD_FAILURE() << mark_name(kind) << " is in no group of this table";
        }
        EXPECT_EQ(log.count("is not drawn yet"), 0u) << mark_name(kind);
    }
}

// Makes a group marked as one data row of a layer, the form in which `collect_hover_data` finds
// rows among the primitives.
Primitive row_group(std::uint64_t layer, std::uint64_t row, std::vector<Primitive> children = {}) {
    prim::Group g;
    g.role = DataRowRole{};
    g.layer_index = layer;
    g.row_index = row;
    g.children = std::move(children);
    return g;
}

// Groups are visited depth first, parent before children, whatever their role. Of the five row
// groups with layer 1 or 2 at the top level or nested, the one of layer 2 is left out, which gives
// rows 0, 2, 1 and 5.
TEST(HoverData, OneDatumPerDataRowGroupOfTheLayer) {
    const DataFrame data = frame_of({{"x", text_column({"a", "2"})},
                                     {"y", number_column({10, 20, 30})},
                                     {"label", text_column({"first", std::nullopt, "third"})}});
    prim::Group axis;
    axis.role = StructuralRole::Axis;
    axis.children.push_back(row_group(1, 1));
    const std::vector<Primitive> drawn = {row_group(1, 0, {row_group(1, 2)}), row_group(2, 0), axis,
                                          prim::Rect{}, row_group(1, 5)};
    std::vector<HoverDatum> out;
    collect_hover_data(drawn, data, 1, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].row_index, 0u);
    EXPECT_TRUE(out[0].x && std::isnan(*out[0].x));  // a text x reads as NaN
    EXPECT_EQ(out[0].y, 10.0);
    EXPECT_EQ(out[0].label, "first");
    EXPECT_EQ(out[1].row_index, 2u);  // the nested group follows its parent
    // x has just two values, so row 2 has none at all. That is kept apart from row 0, where a
    // value exists but is not a number and reads as NaN.
    EXPECT_EQ(out[1].x, std::nullopt);
    EXPECT_EQ(out[1].label, "third");
    EXPECT_EQ(out[2].row_index, 1u);  // found inside a structural group
    // Text that can be read as a number is converted.
    EXPECT_EQ(out[2].x, 2.0);
    EXPECT_EQ(out[2].label, std::nullopt);
    EXPECT_EQ(out[3].row_index, 5u);  // beyond every column
    EXPECT_EQ(out[3].y, std::nullopt);
    EXPECT_EQ(out[3].layer_index, 1u);

    std::vector<HoverDatum> unlabeled;
    const auto points = build(layer_of("points"), numbers_xy(), PlotStyle{}, 3);
    // The layer number must equal the index given to `build`, or no group would match.
    collect_hover_data(points, numbers_xy(), 3, unlabeled);
    ASSERT_EQ(unlabeled.size(), 3u);
    // This is the value from the data; the circle itself is drawn at pixel 100.
    EXPECT_EQ(unlabeled[2].x, 2.0);
    EXPECT_EQ(unlabeled[2].label, std::nullopt);
}

}  // namespace
}  // namespace plotdsl
