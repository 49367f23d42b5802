// Facet panels over typed cells: wrap and grid layouts, the panel geometry,
// counts of 0, category colours that agree with the legend, and the facet
// variables written in the plot text; statistics run over each panel's rows.
#include <gtest/gtest.h>

#include "datatable/tests/plot_sheet.h"
#include "plotdsl/facet/facet_panels.h"

namespace datatable::testing {
namespace {

using namespace plotdsl;

DataFrame frame_with(const char* name, std::vector<std::optional<std::string>> values) {
    DataFrame f;
    f.insert(name, text_column(std::move(values)));
    return f;
}

TEST(FacetLayoutTable, WrapFlowsLevelsRowByRow) {
    const DataFrame reference = frame_with("g", {"b", "a", "b", "c"});
    struct Case {
        std::optional<std::uint64_t> ncol, nrow;
        std::uint64_t cols, rows;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> cells;  // (col, row) of b, a, c
    };
    for (const Case& c : {Case{std::nullopt, std::nullopt, 2, 2, {{0, 0}, {1, 0}, {0, 1}}},
                          Case{std::nullopt, 1, 3, 1, {{0, 0}, {1, 0}, {2, 0}}},
                          Case{5, std::nullopt, 5, 1, {{0, 0}, {1, 0}, {2, 0}}},
                          Case{0, std::nullopt, 1, 3, {{0, 0}, {0, 1}, {0, 2}}},
                          Case{std::nullopt, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}}}}) {
        const FacetLayout layout = facet_layout(FacetWrap{c.ncol, c.nrow, {"g"}, false}, reference);
        EXPECT_EQ(layout.ncol, c.cols);
        EXPECT_EQ(layout.nrow, c.rows);
        ASSERT_EQ(layout.panels.size(), 3u);
        const char* labels[] = {"b", "a", "c"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(layout.panels[i].label, labels[i]);
            EXPECT_EQ(std::pair(layout.panels[i].col, layout.panels[i].row), c.cells[i]);
        }
    }
}

TEST(FacetLayoutTable, EdgeVariables) {
    const DataFrame reference = frame_with("g", {"x", "y"});
    const FacetLayout empty = facet_layout(FacetWrap{}, reference);
    ASSERT_EQ(empty.panels.size(), 1u);
    EXPECT_EQ(empty.panels[0].label, "");
    EXPECT_TRUE(empty.panels[0].filter.empty());

    const FacetLayout grid = facet_layout(FacetGrid{{}, {"g"}, false, false}, reference);
    ASSERT_EQ(grid.panels.size(), 2u);
    EXPECT_EQ(grid.panels[0].label, "All | x");
    EXPECT_EQ(grid.panels[1].label, "All | y");
    EXPECT_EQ(grid.ncol, 2u);
    EXPECT_EQ(grid.nrow, 1u);

    const FacetLayout missing = facet_layout(FacetWrap{std::nullopt, std::nullopt, {"nope"}, false}, reference);
    ASSERT_EQ(missing.panels.size(), 1u);
    EXPECT_EQ(missing.panels[0].label, "All");

    const FacetLayout no_rows = facet_layout(FacetWrap{std::nullopt, std::nullopt, {"g"}, false},
                                             frame_with("g", {}));
    EXPECT_TRUE(no_rows.panels.empty());
    EXPECT_EQ(no_rows.ncol, 1u);
}

struct TypedFacets : ::testing::Test {
    PlotSheet sheet;
    void SetUp() override {
        sheet.column('A', {"1", "2", "3", "4"});
        sheet.column('B', {"4", "5", "6", "7"});
        sheet.column('C', {"p", "q", "p", "q"});
        sheet.column('D', {"a", "b", "b", "b"});
    }
    PlotSpec spec(const std::string& extra = "") const {
        PlotSpec s = sheet.parse(R"(
[[layer]]
mark = "bars"
aes = { x = "A1:A4", y = "B1:B4", grp = "C1:C4", fill = "D1:D4" }
)" + extra);
        s.facet = FacetWrap{std::nullopt, std::nullopt, {"grp"}, false};
        return s;
    }
};

TEST_F(TypedFacets, PanelGeometryOnAnEightHundredCanvas) {
    PlotSpec s = spec();
    s.width = 800.0f;
    s.height = 500.0f;
    s.frame_insets = {20.0f, 20.0f, 20.0f, 20.0f};
    s.legend = LegendPosition::None;
    s.facet = FacetWrap{std::nullopt, 1, {"grp"}, false};
    const BuiltPlot plot = sheet.build(s);
    const auto* q = find_text(plot, "q");
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q->x, 400.0f + 190.0f);
    EXPECT_FLOAT_EQ(q->y, 28.0f);
    const auto* clip = find_clip(plot, 11);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(*clip, (prim::ClipRect{11, 400.0f, 36.0f, 380.0f, 444.0f}));
    bool strip = false;
    for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
        if (r->fill == std::optional<std::string>("#eeeeee") && r->x == 400.0f && r->y == 20.0f) {
            strip = r->width == 380.0f && r->height == 16.0f;
        }
    }
    EXPECT_TRUE(strip);
    ASSERT_NE(find_clip(plot, 10), nullptr);
}

TEST_F(TypedFacets, ZeroColumnsDrawOneColumn) {
    PlotSpec s = spec();
    s.facet = FacetWrap{0, std::nullopt, {"grp"}, false};
    const BuiltPlot plot = sheet.build(s);
    const auto* p = find_clip(plot, 10);
    const auto* q = find_clip(plot, 110);
    ASSERT_TRUE(p && q);
    EXPECT_EQ(p->x, q->x);
    EXPECT_GT(q->y, p->y);
}

TEST_F(TypedFacets, CategoryKeepsItsLegendColourInEveryPanel) {
    // Panel q holds only b; the legend gives b the second palette colour.
    const BuiltPlot plot = sheet.build(spec());
    const auto swatches = legend_swatches(plot);
    ASSERT_EQ(swatches.size(), 2u);
    const std::string b_colour = *swatches[1]->fill;
    const auto* q_clip = find_clip(plot, 11);
    ASSERT_NE(q_clip, nullptr);
    std::vector<std::string> q_fills;
    for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
        if (r->clip == std::optional<std::uint32_t>(11) && r->fill) q_fills.push_back(*r->fill);
    }
    ASSERT_EQ(q_fills.size(), 2u);
    for (const auto& f : q_fills) EXPECT_EQ(f, b_colour);
    std::vector<std::string> p_fills;
    for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
        if (r->clip == std::optional<std::uint32_t>(10) && r->fill) p_fills.push_back(*r->fill);
    }
    EXPECT_EQ(p_fills, (std::vector<std::string>{*swatches[0]->fill, b_colour}));
}

// The facet variables written in the plot text make the panels: one per
// level of a wrap variable (a text or a one-item list, under `facets` or
// `vars`), one per row and column level of a grid (`rows` and `cols`, or a
// [facet] naming a `row` or a `col`); a variable is a column of the layer
// data or a range of the sheet. Each panel draws only its own rows (bars
// coloured by nothing, so each is one rectangle).
TEST_F(TypedFacets, VariablesWrittenInThePlotTextMakeThePanels) {
    struct Case {
        const char* facet;
        std::vector<std::string> strips;
        // Bars drawn in each panel, by clip id (100 x row + column + 10).
        std::vector<std::pair<std::uint32_t, std::size_t>> bars;
    };
    const Case cases[] = {
        {"[facet_wrap]\nfacets = \"grp\"\n", {"p", "q"}, {{10, 2}, {11, 2}}},
        {"[facet]\nvars = [\"grp\"]\nncol = 1\n", {"p", "q"}, {{10, 2}, {110, 2}}},
        {"[facet_wrap]\nfacets = \"kind\"\n", {"a", "b"}, {{10, 1}, {11, 3}}},
        {"[facet_grid]\nrows = \"grp\"\ncols = \"kind\"\n", {"p | a", "p | b", "q | a", "q | b"},
         {{10, 1}, {11, 1}, {110, 0}, {111, 2}}},
        {"[facet_grid]\ncols = \"grp\"\n", {"All | p", "All | q"}, {{10, 2}, {11, 2}}},
        // A variable written as a range of the sheet, as every column is.
        {"[facet_wrap]\nfacets = \"D1:D4\"\n", {"a", "b"}, {{10, 1}, {11, 3}}},
        // [facet] naming a column or a row of panels.
        {"[facet]\ncol = \"C1:C4\"\n", {"All | p", "All | q"}, {{10, 2}, {11, 2}}},
        {"[facet]\nrow = \"kind\"\n", {"a | All", "b | All"}, {{10, 1}, {110, 3}}},
    };
    for (const Case& c : cases) {
        const BuiltPlot plot = sheet.build(std::string(R"(
[[layer]]
mark = "bars"
aes = { x = "A1:A4", y = "B1:B4", grp = "C1:C4", kind = "D1:D4" }
)") + c.facet);
        std::vector<std::string> strips;
        for (const auto* t : all_of_kind<prim::Text>(plot.primitives)) {
            if (t->fill == "#333333") strips.push_back(t->text);
        }
        EXPECT_EQ(strips, c.strips) << c.facet;
        for (const auto& [clip, count] : c.bars) {
            std::size_t drawn = 0;
            for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
                if (r->clip == std::optional<std::uint32_t>(clip) && r->fill) ++drawn;
            }
            EXPECT_EQ(drawn, count) << c.facet << " panel " << clip;
        }
    }
}

// A layer whose statistic leaves the facet variable out (an ECDF, a
// density, a smooth of rows grouped by a column of the sheet) runs its
// statistic over each panel's own rows: over all rows, every panel would
// show the whole layer under its own label.
struct FacetedStats : ::testing::Test {
    PlotSheet sheet;
    void SetUp() override {
        sheet.column('A', {"1", "2", "3", "4", "5", "6", "7", "8"});
        sheet.column('C', {"p", "p", "p", "p", "q", "q", "q", "q"});
        sheet.column('D', {"a", "b", "a", "b", "b", "b", "b", "b"});
    }
    // Strokes and fills drawn in a panel, by its clip id.
    static std::vector<std::string> colours_in(const BuiltPlot& plot, std::uint32_t clip) {
        std::vector<std::string> out;
        for (const auto* l : all_of_kind<prim::Polyline>(plot.primitives)) {
            if (l->clip == std::optional<std::uint32_t>(clip)) out.push_back(l->stroke.color);
        }
        return out;
    }
};

TEST_F(FacetedStats, EachPanelsStatisticRunsOverItsOwnRows) {
    const BuiltPlot plot = sheet.build(R"(
[[layer]]
mark = "points"
aes = { x = "A1:A8", y = "A1:A8", grp = "C1:C8" }
[[layer]]
mark = "points"
stat = "ecdf"
aes = { x = "A1:A8", grp = "C1:C8" }
[facet_wrap]
facets = "grp"
)");
    // Four values in each panel: the ECDF climbs in quarters to 1 in both.
    std::vector<std::pair<double, double>> ecdf;
    for (const HoverDatum& d : plot.hover_data) {
        if (d.layer_index == 1 && d.x && d.y) ecdf.emplace_back(*d.x, *d.y);
    }
    const std::vector<std::pair<double, double>> expected = {{1, 0.25}, {2, 0.5}, {3, 0.75}, {4, 1},
                                                             {5, 0.25}, {6, 0.5}, {7, 0.75}, {8, 1}};
    EXPECT_EQ(ecdf, expected);
}

TEST_F(FacetedStats, AVariableTheStatisticLeavesOutStillMakesThePanels) {
    const BuiltPlot plot = sheet.build(R"(
[[layer]]
mark = "density"
aes = { x = "A1:A8", grp = "C1:C8" }
[facet_wrap]
facets = "grp"
)");
    std::vector<std::string> strips;
    for (const auto* t : all_of_kind<prim::Text>(plot.primitives)) {
        if (t->fill == "#333333") strips.push_back(t->text);
    }
    EXPECT_EQ(strips, (std::vector<std::string>{"p", "q"}));
    ASSERT_NE(find_clip(plot, 10), nullptr);
    ASSERT_NE(find_clip(plot, 11), nullptr);
}

TEST_F(FacetedStats, APanelsCategoriesKeepTheLegendsColours) {
    const BuiltPlot plot = sheet.build(R"(
[[layer]]
mark = "line"
stat = "smooth"
aes = { x = "A1:A8", y = "A1:A8", grp = "C1:C8", stroke = "D1:D8" }
[facet_wrap]
facets = "grp"
)");
    const auto swatches = legend_swatches(plot);
    ASSERT_EQ(swatches.size(), 2u);  // a, then b
    const std::string a = swatches[0]->fill.value_or(""), b = swatches[1]->fill.value_or("");
    ASSERT_NE(a, b);
    // Panel p smooths a and b; panel q holds b alone, drawn in b's colour.
    std::vector<std::string> p = colours_in(plot, 10);
    std::sort(p.begin(), p.end());
    std::vector<std::string> both = {a, b};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(p, both);
    EXPECT_EQ(colours_in(plot, 11), std::vector<std::string>{b});
}

}  // namespace
}  // namespace datatable::testing
