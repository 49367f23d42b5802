/*
 * Pins down the static table that links mark names to kinds and lists the aesthetics and
 * parameters of each kind. Names are followed through both lookups, the exact one and the one that
 * also accepts a \"geom_\" prefix, and the kinds they give are compared as plain numbers. Those
 * numbers, the order of the rows and the order inside the checked lists are therefore all fixed
 * here, and a change to the table or to the enum has to be matched by a change to these
 * expectations.
 */
#include "plotdsl/model/mark_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace plotdsl {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Copies the views into strings, so that the matchers compare and print ordinary text.
std::vector<std::string> mark_table_list(std::span<const std::string_view> names) {
    return {names.begin(), names.end()};
}

// A failed lookup becomes -1, which no kind uses as they count from 0. A missing name then shows
// up as a plain difference of numbers.
int kind_number(std::optional<MarkKind> kind) { return kind ? static_cast<int>(*kind) : -1; }

// The kind is kept as a number, not as an enumerator, so that reordering the enum makes the cases
// fail.
struct NameCase {
    const char* name;
    int kind;
};

// Every name a document may give, with the kind it selects.
const NameCase kAllNames[] = {
    {"points", 0}, {"point", 0}, {"line", 1}, {"bars", 2}, {"bar", 2}, {"col", 2}, {"column", 2},
    {"stacked_bars", 3}, {"stacked_bar", 3}, {"stacked", 3}, {"histogram", 4}, {"density", 5},
    {"dist", 6}, {"distribution", 6}, {"area", 7}, {"ribbon", 8}, {"boxplot", 9}, {"violin", 10},
    {"ridgeline", 11}, {"ridge", 11}, {"joyplot", 11}, {"linerange", 12}, {"errorbar", 13},
    {"pointrange", 14}, {"crossbar", 15}, {"smooth", 16}, {"spline", 17}, {"survival", 18},
    {"km", 18}, {"kaplan_meier", 18}, {"text", 19}, {"label", 20}, {"abline", 21}, {"hline", 22},
    {"vline", 23}, {"tile", 24}, {"raster", 25}, {"rect", 26}, {"heatmap", 27}, {"hex", 28},
    {"contour", 29}, {"segment", 30}, {"spoke", 31}, {"candlestick", 32}, {"ohlc", 33},
    {"waterfall", 34}, {"dumbbell", 35}, {"beeswarm", 36}, {"swarm", 36}, {"bump", 37},
    {"bump_chart", 37}, {"stream", 38}, {"streamgraph", 38}, {"annotate", 39}, {"highlight", 40},
    {"arrow", 41}, {"sankey", 42}, {"chord", 43}, {"chord_diagram", 43},
    {"circular_network", 43}, {"treemap", 44}, {"pie", 45}, {"doughnut", 46}, {"donut", 46},
    {"geo_region", 47}, {"geo_points", 48}, {"geo_choropleth", 49},
};

TEST(MarkTable, EveryNameAndItsGeomFormResolveToTheirKind) {
    // The two counts close the check in both directions: the loop proves that each listed name
    // resolves, and the sum over the rows proves that the table holds no further names. A new
    // alias needs an entry above and both counts raised.
    static_assert(std::size(kAllNames) == 67);
    for (const NameCase& c : kAllNames) {
        EXPECT_EQ(kind_number(mark_kind_from_name(c.name)), c.kind) << c.name;
        EXPECT_EQ(kind_number(resolve_mark_text(std::string("geom_") + c.name)), c.kind) << c.name;
    }
    std::size_t names = 0;
    for (const MarkSpec& row : mark_table()) names += row.names.size();
    EXPECT_EQ(names, 67u);
}

TEST(MarkTable, NamesAreExact) {
    // Neither lookup folds case or trims spaces. The prefix is taken off once only, so
    // \"geom_geom_point\" leaves \"geom_point\", which is no name.
    for (const char* name : {"Point", "POINTS", " point", "point ", "geom_", "geom_Point",
                             "Geom_point", "", "geom_geom_point", "nothing"}) {
        EXPECT_FALSE(resolve_mark_text(name)) << name;
    }
    // A bare "geom_" prefix is no name, and the prefix is not a name either.
    EXPECT_FALSE(mark_kind_from_name("geom_point"));
}

TEST(MarkTable, StoredOrderPutsSurvivalLast) {
    std::vector<int> order;
    for (const MarkSpec& row : mark_table()) order.push_back(static_cast<int>(row.kind));
    // The stored order differs from the numbering in two places: kind 11 stands between 4 and 5,
    // and kind 18 comes after 49. That makes 18 rows here, 31 from the loop and the last one, 50
    // in all.
    std::vector<int> expected = {0, 1, 2, 3, 4, 11, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17};
    for (int k = 19; k <= 49; ++k) expected.push_back(k);
    expected.push_back(18);
    EXPECT_EQ(order, expected);
    // "km" reaches kind 18 although its row is stored last.
    EXPECT_EQ(mark_kind_from_name("km"), MarkKind::Survival);
    EXPECT_EQ(mark_kind_from_name("kaplan_meier"), MarkKind::Survival);
    // Since the order differs, a kind cannot be used as a row index: the row at position 5 holds
    // kind 11. The lookup must still return the row of the kind asked for.
    for (std::size_t k = 0; k < kMarkKindCount; ++k) {
        EXPECT_EQ(mark_spec(static_cast<MarkKind>(k)).kind, static_cast<MarkKind>(k));
    }
    EXPECT_EQ(mark_name(MarkKind::Points), "points");
    EXPECT_EQ(mark_name(MarkKind::GeoChoropleth), "geo_choropleth");
    EXPECT_EQ(mark_name(MarkKind::Survival), "survival");
}

TEST(MarkTable, FlagKinds) {
    // The comparison runs over all rows and works both ways, so a flag set on a kind that is not
    // in this set fails as well as one that is missing.
    const std::set<int> flagged = {2, 3, 9, 10, 32, 33, 34, 36, 37, 42, 43, 44, 45, 46};
    for (const MarkSpec& row : mark_table()) {
        EXPECT_EQ(row.flag, flagged.count(static_cast<int>(row.kind)) == 1) << row.name();
        EXPECT_THAT(mark_table_list(row.params_required), IsEmpty()) << row.name();
    }
}

TEST(MarkTable, ParameterListsAreIndependent) {
    // Waterfall fills form_params and leaves params_optional empty, while points does the
    // opposite. Neither list may be derived from the other or used to fill it.
    const MarkSpec& waterfall = mark_spec(MarkKind::Waterfall);
    EXPECT_THAT(mark_table_list(waterfall.params_optional), IsEmpty());
    EXPECT_THAT(mark_table_list(waterfall.form_params),
                ElementsAre("color_positive", "color_negative", "color_total", "connector",
                            "show_values", "width", "alpha"));
    EXPECT_THAT(mark_table_list(waterfall.aes_required), ElementsAre("x", "y"));
    EXPECT_THAT(mark_table_list(waterfall.aes_optional), ElementsAre("measure"));

    const MarkSpec& points = mark_spec(MarkKind::Points);
    EXPECT_THAT(mark_table_list(points.form_params), IsEmpty());
    EXPECT_THAT(mark_table_list(points.params_optional),
                ElementsAre("size", "fill", "stroke", "stroke_width", "alpha", "shape"));
    EXPECT_THAT(mark_table_list(points.aes_optional), ElementsAre("fill", "stroke", "size", "shape", "alpha"));
}

TEST(MarkTable, AestheticListsOfUnusualKinds) {
    EXPECT_THAT(mark_table_list(mark_spec(MarkKind::Annotate).aes_required), IsEmpty());
    EXPECT_THAT(mark_table_list(mark_spec(MarkKind::GeoRegion).aes_required), IsEmpty());
    // All four bounds are optional, so a highlight can be limited along one axis alone without
    // missing a required aesthetic.
    const MarkSpec& highlight = mark_spec(MarkKind::Highlight);
    EXPECT_THAT(mark_table_list(highlight.aes_required), IsEmpty());
    EXPECT_THAT(mark_table_list(highlight.aes_optional),
                ElementsAre("xmin", "xmax", "ymin", "ymax", "fill", "alpha"));
    EXPECT_THAT(mark_table_list(mark_spec(MarkKind::Survival).aes_required), ElementsAre("time", "event"));
    EXPECT_THAT(mark_table_list(mark_spec(MarkKind::Candlestick).aes_required),
                ElementsAre("x", "open", "high", "low", "close"));
    // The list holds the main spellings only. Other keys the violin reader accepts, such as
    // bandwidth, box, points and resolution, do not appear in it.
    EXPECT_THAT(mark_table_list(mark_spec(MarkKind::Violin).form_params),
                ElementsAre("fill", "stroke", "stroke_width", "alpha", "width", "scale", "side",
                            "show_box", "show_points", "show_quantiles", "bw_adjust", "kernel",
                            "jitter", "min_n", "n_eval"));
    EXPECT_THAT(mark_table_list(mark_spec(MarkKind::Chord).names),
                ElementsAre("chord", "chord_diagram", "circular_network"));
}

}  // namespace
}  // namespace plotdsl
