// The plot build over a sheet whose cells were typed through the commit
// path: header, title, legend, palettes, cell-valued parameters, area
// smoothing and the right margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "datatable/history/number_formats.h"
#include "datatable/tests/plot_sheet.h"
#include "datatable/tests/select_cells.h"
#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/panel.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/scale/plot_dates.h"

namespace datatable::testing {
namespace {

using namespace plotdsl;

constexpr const char* kPoints = R"(
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3" }
)";

struct TypedPlot : ::testing::Test {
    PlotSheet sheet;
    void SetUp() override {
        sheet.column('A', {"1", "2", "3"});
        sheet.column('B', {"4", "5", "6"});
    }
};

TEST_F(TypedPlot, HeaderHeightKeepsThePanelBelowTheTopMargin) {
    struct Case { float top; float panel_top; };
    for (const Case c : {Case{20.0f, 20.0f}, Case{5.0f, 10.0f}}) {
        PlotSpec spec = sheet.parse(kPoints);
        spec.frame_insets[0] = c.top;
        const BuiltPlot plot = sheet.build(spec);
        const auto* clip = find_clip(plot, kPanelClipId);
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->y, c.panel_top) << "top margin " << c.top;
    }
}

TEST_F(TypedPlot, CentredTitleSitsAtForty) {
    PlotSpec spec = sheet.parse(std::string(kPoints) + "[plot]\ntitle = \"Sales\"\ntitle_align = \"center\"\n");
    spec.font_size = 12.0f;
    const BuiltPlot plot = sheet.build(spec);
    const auto* title = find_text(plot, "Sales");
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->x, 300.0f);
    EXPECT_FLOAT_EQ(title->y, 40.0f);
    EXPECT_FLOAT_EQ(title->font_size, 24.0f);
    EXPECT_EQ(title->anchor, TextAnchor::Middle);
    EXPECT_TRUE(title->bold);
    EXPECT_FLOAT_EQ(title->opacity, 1.0f);
    // The first primitive is the canvas.
    const auto* canvas = std::get_if<prim::Rect>(&plot.primitives.front());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->width, 600.0f);
    EXPECT_EQ(plot.background, std::optional<std::string>("#ffffff"));
}

TEST_F(TypedPlot, LegendLeftDrawsOnTheRightAndNoneKeepsTheMargin) {
    sheet.column('C', {"a", "b", "a"});
    const std::string doc = R"(
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3", fill = "C1:C3" }
)";
    auto with_legend = [&](LegendPosition position) {
        PlotSpec spec = sheet.parse(doc);
        spec.legend = position;
        return sheet.build(spec);
    };
    const BuiltPlot right = with_legend(LegendPosition::Right);
    const BuiltPlot left = with_legend(LegendPosition::Left);
    const BuiltPlot none = with_legend(LegendPosition::None);
    const auto right_swatches = legend_swatches(right);
    ASSERT_EQ(right_swatches.size(), 2u);
    const auto left_swatches = legend_swatches(left);
    ASSERT_EQ(left_swatches.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(*left_swatches[k], *right_swatches[k]);
    EXPECT_GT(right_swatches[0]->x, 500.0f);
    EXPECT_TRUE(legend_swatches(none).empty());
    const auto* clip = find_clip(none, kPanelClipId);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->x + clip->width, 600.0f - 52.0f);
}

TEST_F(TypedPlot, OverlappingCategoriesKeepTheFirstLayersColour) {
    sheet.column('C', {"a", "b", "a"});
    sheet.column('D', {"b", "c", "c"});
    const BuiltPlot plot = sheet.build(R"(
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3", fill = "C1:C3" }
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3", fill = "D1:D3" }
)");
    const auto swatches = legend_swatches(plot);
    ASSERT_EQ(swatches.size(), 3u);
    const PlotStyle style;
    EXPECT_EQ(swatches[0]->fill, style.palette[0]);
    EXPECT_EQ(swatches[1]->fill, style.palette[1]);  // b as the first layer coloured it
    EXPECT_EQ(swatches[2]->fill, style.palette[1]);  // c, second of the second layer
    for (const char* label : {"a", "b", "c"}) EXPECT_NE(find_text(plot, label), nullptr) << label;
    EXPECT_FLOAT_EQ(swatches[1]->y - swatches[0]->y, 18.0f);
}

// Every bar is painted in a colour, whatever its fill column holds: dates
// and flags are categories like words, and a manual fill scale whose
// `palette` names no colours colours from the theme's palette; before, the
// bars were painted in "colours" named 2024-01-05, true or p.
TEST_F(TypedPlot, FillsOfDatesFlagsAndAManualScaleWithoutColoursArePainted) {
    sheet.column('C', {"2024-01-05", "2024-02-01", "2024-01-05"});
    sheet.column('D', {"TRUE", "FALSE", "TRUE"});
    sheet.column('E', {"p", "q", "p"});
    drain(*sheet.queue, sheet.table);
    struct Case {
        const char* fill;
        const char* scale;
        std::vector<std::string> legend;
    };
    const Case cases[] = {
        {"C1:C3", "", {"2024-01-05", "2024-02-01"}},
        {"D1:D3", "", {"true", "false"}},
        {"E1:E3", "[scale_fill_manual]\npalette = \"Set2\"\n", {"p", "q"}},
        {"E1:E3", "[scale.fill]\ntype = \"manual\"\nvalues = []\n", {"p", "q"}},
    };
    const PlotStyle style;
    for (const Case& c : cases) {
        const BuiltPlot plot = sheet.build(std::string("[[layer]]\nmark = \"bars\"\naes = { x = \"A1:A3\", y = \"B1:B3\", fill = \"") +
                                           c.fill + "\" }\n" + c.scale);
        std::vector<std::string> bars;
        for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
            if (r->clip && r->fill) bars.push_back(*r->fill);
        }
        // Rows 1 and 3 share their category, row 2 has the other.
        EXPECT_EQ(bars, (std::vector<std::string>{style.palette[0], style.palette[1], style.palette[0]})) << c.fill;
        const auto swatches = legend_swatches(plot);
        ASSERT_EQ(swatches.size(), c.legend.size()) << c.fill;
        for (const std::string& label : c.legend) EXPECT_NE(find_text(plot, label), nullptr) << c.fill << " " << label;
    }
}

// A column of colours keeps them, and a cell of it that fails (=1/0 shows
// #DIV/0!) or is not available (#N/A) paints its bar in the layer's colour
// instead of in a "colour" named by the error; the colours above failed
// cells stay the column's values, beside their rows, not header rows.
TEST_F(TypedPlot, AFailedCellInAColourColumnTakesTheLayersColour) {
    const PlotStyle style;
    const std::string& layer_colour = style.palette[0];
    struct Case {
        std::vector<std::string> cells;
        std::vector<std::string> bars;
    };
    const Case cases[] = {
        {{"#ff0000", "=1/0", "#00ff00"}, {"#ff0000", layer_colour, "#00ff00"}},
        {{"#ff0000", "#00ff00", "#N/A"}, {"#ff0000", "#00ff00", layer_colour}},
        {{"#ff0000", "=1/0", "#N/A"}, {"#ff0000", layer_colour, layer_colour}},
    };
    for (const Case& c : cases) {
        PlotSheet typed;
        typed.column('A', {"1", "2", "3"});
        typed.column('B', {"4", "5", "6"});
        typed.column('C', c.cells);
        drain(*typed.queue, typed.table);
        const BuiltPlot plot =
            typed.build("[[layer]]\nmark = \"bars\"\naes = { x = \"A1:A3\", y = \"B1:B3\", fill = \"C1:C3\" }\n");
        std::vector<std::string> bars;
        for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
            if (r->clip && r->fill) bars.push_back(*r->fill);
        }
        EXPECT_EQ(bars, c.bars) << c.cells[1] << " " << c.cells[2];
        EXPECT_TRUE(legend_swatches(plot).empty());
    }
}

// A count over cells holding 0 and -0 (typed, or computed as =-0) sees one
// number: over 0, -0, 1, =-0 the bars are the zeros' three rows and the one
// row of 1, and no axis label reads -0.
TEST(TypedCountStat, ZeroAndNegativeZeroAreOneCategory) {
    PlotSheet typed;
    typed.column('A', {"0", "-0", "1", "=-0"});
    drain(*typed.queue, typed.table);
    const BuiltPlot plot = typed.build("[[layer]]\nmark = \"bars\"\nx = \"A1:A4\"\nstat = \"count\"\n");
    std::vector<float> heights;
    for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
        if (r->clip && r->fill) heights.push_back(r->height);
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0], 3 * heights[1], 1e-3);
    EXPECT_NE(find_text(plot, "0"), nullptr);
    EXPECT_EQ(find_text(plot, "-0"), nullptr);
}

// A row whose fill category is missing (a blank cell) is drawn in grey, not
// in the colour the legend gives the first category. An NA word or an error
// value among words is a category of its own, and the words above it stay
// categories (not header rows): each row keeps its own category, with or
// without a header row above the columns.
TEST(TypedCategoryColours, EveryRowKeepsItsOwnCategoryColour) {
    struct Case {
        const char* what;
        std::vector<std::string> fill;  // the four rows' categories
        std::vector<std::string> legend;
        bool third_missing;  // the third row has no category: grey
    };
    const Case cases[] = {
        {"blank cell", {"a", "b", "", "a"}, {"a", "b"}, true},
        {"numbers with a blank", {"10", "20", "", "10"}, {"10", "20"}, true},
        {"NA word", {"a", "b", "NA", "a"}, {"a", "b", "NA"}, false},
        {"failed formula", {"a", "b", "=1/0", "a"}, {"a", "b", "#DIV/0!"}, false},
        {"number among words", {"a", "b", "7", "a"}, {"a", "b", "7"}, false},
    };
    for (const Case& c : cases) {
        for (const bool headed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (headed ? " under a header row" : " without a header row"));
            PlotSheet sheet;
            const auto below = [&](std::string header, std::vector<std::string> cells) {
                if (headed) cells.insert(cells.begin(), std::move(header));
                return cells;
            };
            sheet.column('A', below("n", {"1", "2", "3", "4"}));
            sheet.column('B', below("v", {"5", "6", "7", "8"}));
            sheet.column('C', below("group", c.fill));
            drain(*sheet.queue, sheet.table);
            const BuiltPlot plot = sheet.build(headed ? R"(
[[layer]]
mark = "points"
aes = { x = "A1:A5", y = "B1:B5", fill = "C1:C5" }
)"
                                                      : R"(
[[layer]]
mark = "points"
aes = { x = "A1:A4", y = "B1:B4", fill = "C1:C4" }
)");
            const auto swatches = legend_swatches(plot);
            std::vector<std::string> labels;
            for (const auto* t : all_of_kind<prim::Text>(plot.primitives)) {
                for (const auto* swatch : swatches) {
                    if (t->x == swatch->x + 14 && t->y == swatch->y + 5) labels.push_back(t->text);
                }
            }
            EXPECT_EQ(labels, c.legend);
            const auto circles = all_of_kind<prim::Circle>(plot.primitives);
            if (swatches.size() != c.legend.size() || circles.size() != 4) {
                ADD_FAILURE() << swatches.size() << " swatches, " << circles.size() << " circles";
                continue;
            }
            EXPECT_EQ(circles[0]->fill, swatches[0]->fill);
            EXPECT_EQ(circles[1]->fill, swatches[1]->fill);
            if (c.third_missing) {
                EXPECT_EQ(circles[2]->fill, std::optional<std::string>("#888888"));
                for (const auto* swatch : swatches) EXPECT_NE(circles[2]->fill, swatch->fill);
            } else {
                EXPECT_EQ(circles[2]->fill, swatches[2]->fill);
            }
            EXPECT_EQ(circles[3]->fill, swatches[0]->fill);
        }
    }
}

TEST_F(TypedPlot, PaletteParameterKeepsOnlyColourLiterals) {
    sheet.column('C', {"a", "b", "a"});
    struct Case { const char* palette; std::vector<std::string> colours; };
    const PlotStyle style;
    for (const Case& c : {Case{"#ff0000, red, #00ff00", {"#ff0000", "#00ff00"}},
                          Case{" , ,  ,", {style.palette[0], style.palette[1]}}}) {
        const BuiltPlot plot = sheet.build(std::string(R"(
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3", fill = "C1:C3" }
palette = ")") + c.palette + "\"\n");
        const auto swatches = legend_swatches(plot);
        ASSERT_EQ(swatches.size(), 2u) << c.palette;
        EXPECT_EQ(*swatches[0]->fill, c.colours[0]) << c.palette;
        EXPECT_EQ(*swatches[1]->fill, c.colours[1]) << c.palette;
    }
}

TEST_F(TypedPlot, PaletteRangesPairCategoriesWithColours) {
    sheet.column('C', {"a", "b", "a"});
    sheet.column('E', {"b", "a"});
    sheet.column('F', {"#112233", "#445566"});
    const BuiltPlot plot = sheet.build(R"(
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3", stroke = "C1:C3" }
palette = "E1:E2, F1:F2"
)");
    const auto swatches = legend_swatches(plot);
    ASSERT_EQ(swatches.size(), 2u);
    EXPECT_EQ(*swatches[0]->fill, "#445566");  // a
    EXPECT_EQ(*swatches[1]->fill, "#112233");  // b
}

TEST_F(TypedPlot, ParameterNamingOneCellReadsItsNumber) {
    const std::string doc = R"(
[[layer]]
mark = "hline"
yintercept = "B2"
)";
    struct Case { const char* typed; std::optional<double> number; };
    // Numbers as people type them read as they do in a range of numbers.
    for (const Case& c : {Case{"3.5", 3.5}, Case{"=\"3.5\"", 3.5}, Case{"", std::nullopt}, Case{"1,200", 1200.0},
                          Case{"$5", 5.0}, Case{"12%", 0.12}, Case{"(7)", -7.0},
                          Case{"word", std::nullopt}}) {
        PlotSheet s;
        if (*c.typed) s.type("B2", c.typed);
        drain(*s.queue, s.table);
        const PlotSpec working = prepare_working_spec(s.parse(doc), s.source());
        const PlotValue* v = working.layers[0].param("yintercept");
        ASSERT_NE(v, nullptr);
        if (c.number) {
            ASSERT_NE(v->number(), nullptr) << c.typed;
            EXPECT_EQ(*v->number(), *c.number);
        } else {
            ASSERT_NE(v->text(), nullptr);
            EXPECT_EQ(*v->text(), "B2");
        }
    }
}

TEST_F(TypedPlot, SplineSmoothsAreasWithoutTheirOwnSetting) {
    const std::string layers = R"(
[[layer]]
mark = "spline"
aes = { x = "A1:A3", y = "B1:B3" }
[[layer]]
mark = "area"
aes = { x = "A1:A3", y = "B1:B3" }
)";
    const PlotSpec smoothed = prepare_working_spec(sheet.parse(layers), sheet.source());
    const PlotValue* smooth = smoothed.layers[1].param("smooth");
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(smooth->as_flag(), std::optional<bool>(true));

    const PlotSpec kept = prepare_working_spec(sheet.parse(layers + "smooth = false\n"), sheet.source());
    EXPECT_EQ(kept.layers[1].param("smooth")->as_flag(), std::optional<bool>(false));
    const PlotSpec alone = prepare_working_spec(sheet.parse(kPoints), sheet.source());
    EXPECT_EQ(alone.layers[0].param("smooth"), nullptr);
}

TEST_F(TypedPlot, TitleQuotesALiveCell) {
    sheet.type("D1", "Q3");
    PlotSpec spec = sheet.parse(std::string(kPoints) + "[plot]\ntitle = \"Revenue {D1}\"\n");
    EXPECT_NE(find_text(sheet.build(spec), "Revenue Q3"), nullptr);
}

// The legend column starts 8 pixels right of the widened margin.
float legend_x(const BuiltPlot& plot) {
    const auto swatches = legend_swatches(plot);
    return swatches.empty() ? NAN : swatches[0]->x;
}

TEST_F(TypedPlot, BumpLabelsWidenTheRightMargin) {
    sheet.column('C', {"Alpha", "Beta", "Alpha"});
    PlotSpec spec = sheet.parse(R"(
[[layer]]
mark = "bump"
aes = { x = "A1:A3", y = "B1:B3", stroke = "C1:C3" }
show_labels = true
point_size = 6
)");
    spec.font_size = 12.0f;
    spec.frame_insets[1] = 20.0f;
    EXPECT_NEAR(legend_x(sheet.build(spec)), 600.0f - 61.33333f + 8.0f, 1e-3);
}

TEST_F(TypedPlot, LongLegendLabelWidensTheRightMargin) {
    sheet.column('C', {"abcdefghijklmnopqrstuvw", "b", "b"});
    PlotSpec spec = sheet.parse(R"(
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3", fill = "C1:C3" }
)");
    spec.font_size = 12.0f;
    EXPECT_NEAR(legend_x(sheet.build(spec)), 600.0f - 170.76f + 8.0f, 1e-3);
}

// Every kind of cell a user types, read as a layer's x column: numbers,
// formula results, number texts, dates, flags, NA words, error values,
// words and empty cells, through whole-column, bounded and multi-column
// ranges with and without header rows.
TEST(TypedRangeColumns, EveryKindOfCellReadsAsTypedAndDisplayed) {
    PlotSheet sheet;
    sheet.column('A', {"Amount", "1.5", "NA", "", "$5", "(300)", "=2*3"});
    sheet.column('B', {"When", "2024-01-05", "n/a", "2024-02-01"});
    sheet.column('C', {"name", "7", "TRUE", "NA", "=1/0", "", "word"});
    sheet.column('D', {"x", "y", "z"});
    drain(*sheet.queue, sheet.table);
    using Texts = DataColumn::Texts;
    const std::optional<std::string> none;
    const double jan5 = *parse_plot_date("2024-01-05");
    const double feb1 = *parse_plot_date("2024-02-01");
    struct Case {
        const char* range;
        bool header;
        DataColumn column;
        Texts display;
    };
    const Case cases[] = {
        {"A:A", false, number_column({1.5, NAN, NAN, 5, -300, 6}), Texts{"1.5", none, none, "$5", "(300)", "6"}},
        {"B:B", false, DataColumn{DataColumn::Dates{jan5, std::nullopt, feb1}}, Texts{"2024-01-05", none, "2024-02-01"}},
        {"C1:C7", false, text_column(Texts{"7", "true", "NA", "#DIV/0!", none, "word"}),
         Texts{"7", "true", none, "#DIV/0!", none, "word"}},
        {"A1:B3", true, text_column(Texts{"1.5", "2024-01-05", "NA", "n/a"}), Texts{"1.5", "2024-01-05", none, none}},
        {"D:D", false, text_column(Texts{"y", "z"}), Texts{"y", "z"}},
        {"D1:D3", false, text_column(Texts{"x", "y", "z"}), Texts{"x", "y", "z"}},
        {"A2:A2", true, number_column({1.5}), Texts{"1.5"}},
        {"D:D", true, text_column(Texts{"y", "z"}), Texts{"y", "z"}},
        {"A:B", false,
         text_column(Texts{"1.5", "2024-01-05", "NA", "n/a", none, "2024-02-01", "$5", none, "(300)", none, "6", none}),
         Texts{"1.5", "2024-01-05", none, none, none, "2024-02-01", "$5", none, "(300)", none, "6", none}},
    };
    const SheetPlotSource source = sheet.source();
    for (const Case& c : cases) {
        const PlotSpec spec = sheet.parse(std::string("[[layer]]\nmark = \"points\"\nx = \"") + c.range + "\"\n" +
                                          (c.header ? "header = true\n" : ""));
        const LayerSpec& layer = spec.layers.front();
        const DataFrame frame = build_layer_frame(merge_layer_aes(spec.aes, layer.aes), source, layer.header);
        const DataColumn* x = frame.find("x");
        const DataColumn* shown = frame.find("x_display");
        ASSERT_NE(x, nullptr) << c.range;
        ASSERT_NE(shown, nullptr) << c.range;
        EXPECT_EQ(x->to_strings(), c.column.to_strings()) << c.range;
        EXPECT_EQ(x->values.index(), c.column.values.index()) << c.range;
        if (const auto* numbers = std::get_if<DataColumn::Numbers>(&x->values)) {
            const auto& want = std::get<DataColumn::Numbers>(c.column.values);
            ASSERT_EQ(numbers->size(), want.size()) << c.range;
            for (std::size_t i = 0; i < want.size(); ++i) {
                if (std::isnan(want[i])) EXPECT_TRUE(std::isnan((*numbers)[i])) << c.range << " row " << i;
                else EXPECT_EQ((*numbers)[i], want[i]) << c.range << " row " << i;
            }
        } else {
            EXPECT_EQ(*x, c.column) << c.range;
        }
        EXPECT_EQ(*shown->texts(), c.display) << c.range;
    }
}

// A formula that fails in a column of numbers or dates is a missing value:
// the axis stays numeric (or a date axis), the row is left out as a blank
// cell would be, and no error text becomes a category.
TEST(TypedRangeColumns, ErrorValuesAreMissingAndKeepTheAxisNumeric) {
    struct Case {
        const char* what;
        const char* cell;  // typed into the failing cell
        char column;       // the column it sits in
    };
    const Case cases[] = {
        {"division by zero", "=1/0", 'B'},
        {"root of a negative", "=SQRT(-1)", 'B'},
        {"text in arithmetic", "=1+\"a\"", 'B'},
        {"not available", "#N/A", 'B'},
        {"failed date", "=1/0", 'C'},
        {"date not available", "#N/A", 'C'},
    };
    const std::string plot_numbers = "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A6\", y = \"B2:B6\" }\n";
    const std::string plot_dates = "[[layer]]\nmark = \"line\"\naes = { x = \"C2:C6\", y = \"A2:A6\" }\n";
    const auto fill = [](PlotSheet& sheet) {
        sheet.column('A', {"n", "1", "2", "3", "4", "5"});
        sheet.column('B', {"v", "4", "", "8", "10", "6"});
        sheet.column('C', {"when", "2024-01-01", "", "2024-03-01", "2024-04-01", "2024-05-01"});
    };
    for (const Case& c : cases) {
        const std::string& toml = c.column == 'B' ? plot_numbers : plot_dates;
        PlotSheet failing;
        fill(failing);
        failing.type(std::string(1, c.column) + "3", c.cell);
        drain(*failing.queue, failing.table);
        PlotSheet blank;
        fill(blank);
        drain(*blank.queue, blank.table);

        const BuiltPlot plot = failing.build(toml);
        std::vector<std::string> texts;
        for (const auto* t : all_of_kind<prim::Text>(plot.primitives)) texts.push_back(t->text);
        std::sort(texts.begin(), texts.end());
        if (c.column == 'B') {
            // x 1..5 and y 4..10 padded by 5 %: ticks every 1 on both.
            EXPECT_EQ(texts, (std::vector<std::string>{"1", "10", "2", "3", "4", "4", "5", "5", "6", "7", "8", "9"}))
                << c.what;
        } else {
            // Jan 1 to May 1: a tick at the first of each month.
            EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "3", "4", "5", "Apr 2024", "Feb 2024", "Jan 2024",
                                                       "Mar 2024", "May 2024"}))
                << c.what;
        }
        EXPECT_EQ(plot_to_svg(plot), plot_to_svg(blank.build(toml))) << c.what;
    }
}

// Percentages typed into the sheet are numbers: 10% plots at 0.1, beside
// plain numbers and currency texts, and the axis stays numeric.
TEST(TypedRangeColumns, PercentagesPlotAsTheirFractions) {
    PlotSheet sheet;
    sheet.column('A', {"1", "2", "3", "4"});
    sheet.column('B', {"10%", "25%", "0.5", "(5%)"});
    drain(*sheet.queue, sheet.table);
    const PlotSpec spec = sheet.parse("[[layer]]\nmark = \"points\"\naes = { x = \"A1:A4\", y = \"B1:B4\" }\n");
    const LayerSpec& layer = spec.layers.front();
    const DataFrame frame = build_layer_frame(merge_layer_aes(spec.aes, layer.aes), sheet.source(), layer.header);
    const DataColumn* y = frame.find("y");
    ASSERT_NE(y, nullptr);
    ASSERT_NE(y->numbers(), nullptr);
    EXPECT_EQ(*y->numbers(), (std::vector<double>{0.1, 0.25, 0.5, -0.05}));
    EXPECT_EQ(*frame.find("y_display")->texts(), (DataColumn::Texts{"10%", "25%", "0.5", "(5%)"}));

    // y -0.05 .. 0.5 padded by 5 %: ticks every 0.1 from 0 to 0.5.
    std::vector<std::string> side;
    const BuiltPlot built = sheet.build(spec);
    for (const auto* t : all_of_kind<prim::Text>(built.primitives)) {
        if (t->anchor == TextAnchor::End) side.push_back(t->text);
    }
    EXPECT_EQ(side, (std::vector<std::string>{"0", "0.1", "0.2", "0.3", "0.4", "0.5"}));
}

// A range written from its lower or right corner names the same cells as
// one written from its upper left: the plot is drawn the same.
TEST(TypedRangeColumns, RangesWrittenFromEitherCornerDrawTheSame) {
    PlotSheet sheet;
    sheet.column('A', {"n", "1", "2", "3", "4"});
    sheet.column('B', {"v", "5", "7", "6", "8"});
    sheet.column('C', {"g", "a", "b", "a", "b"});
    drain(*sheet.queue, sheet.table);
    const auto svg = [&](const std::string& x, const std::string& y, const std::string& fill) {
        return plot_to_svg(sheet.build("[[layer]]\nmark = \"points\"\naes = { x = \"" + x + "\", y = \"" + y +
                                       "\", fill = \"" + fill + "\" }\n"));
    };
    const std::string written = svg("A1:A5", "B1:B5", "C1:C5");
    EXPECT_EQ(all_of_kind<prim::Circle>(sheet.build("[[layer]]\nmark = \"points\"\naes = { x = \"A5:A1\", y = "
                                                    "\"B5:B1\" }\n")
                                            .primitives)
                  .size(),
              4u);
    EXPECT_EQ(svg("A5:A1", "B5:B1", "C5:C1"), written);
    EXPECT_EQ(svg("A5:A1", "B1:B5", "C5:C1"), written);
    // Two columns read row by row either way.
    const std::string both = plot_to_svg(
        sheet.build("[[layer]]\nmark = \"points\"\naes = { x = \"A2:B3\", y = \"A4:B5\" }\n"));
    EXPECT_EQ(plot_to_svg(sheet.build("[[layer]]\nmark = \"points\"\naes = { x = \"B3:A2\", y = \"B5:A4\" }\n")), both);
}

// The sheet's plot source read one cell_value at a time, as every source
// that does not read in bulk is read.
class CellByCellSource final : public plotdsl::DataSource {
public:
    explicit CellByCellSource(const plotdsl::DataSource& cells) : cells_(cells) {}
    plotdsl::PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                                 std::uint64_t col) const override {
        return cells_.cell_value(sheet, row, col);
    }
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        return cells_.cell_text(sheet, row, col);
    }

private:
    const plotdsl::DataSource& cells_;
};

// A plot over a sheet draws the same SVG whether its ranges are read in
// bulk or cell by cell: numbers with blanks, NA words and texts among them,
// number texts, dates, flags, errors, categories, formula results (with
// their rounding), ranges longer than the data, whole and multi-column
// ranges, header rows, and a small range of a sheet with many other cells.
TEST(TypedRangeColumns, BulkReadDrawsWhatCellByCellReadDraws) {
    PlotSheet sheet;
    sheet.column('A', {"Amount", "1.5", "", "NA", "$5", "word", "=2*3", "3.25", "=1/3", "-7", "", "12"});
    sheet.column('B', {"Value", "4", "5.5", "=A2*2", "", "8", "=1/0", "2", "#N/A", "9", "10", "TRUE"});
    sheet.column('C', {"When", "2024-01-05", "n/a", "2024-02-01", "", "2024-03-10", "2024-03-11"});
    sheet.column('D', {"Region", "North", "South", "North", "East", "", "West", "South", "North"});
    sheet.column('E', {"100", "20", "-30", "50"});
    drain(*sheet.queue, sheet.table);
    const char* const plots[] = {
        "[[layer]]\nmark = \"points\"\nx = \"A:A\"\ny = \"B:B\"\n",
        "[[layer]]\nmark = \"points\"\nx = \"A1:A40\"\ny = \"B1:B40\"\n",
        "[[layer]]\nmark = \"points\"\nx = \"A2:A12\"\ny = \"B2:B12\"\nheader = true\n",
        "[[layer]]\nmark = \"line\"\nx = \"C:C\"\ny = \"B:B\"\n",
        "[[layer]]\nmark = \"points\"\naes = { x = \"A:A\", y = \"B:B\", fill = \"D:D\" }\n",
        "[[layer]]\nmark = \"bars\"\nx = \"D2:D9\"\ny = \"B2:B9\"\n",
        "[[layer]]\nmark = \"points\"\nx = \"A:B\"\ny = \"C:D\"\n",
        "[[layer]]\nmark = \"waterfall\"\naes = { x = \"D2:D5\", y = \"E1:E4\" }\nshow_values = true\n",
        "[[layer]]\nmark = \"points\"\nx = \"E:E\"\ny = \"Q:Q\"\n",
    };
    const auto svgs = [&](const plotdsl::DataSource& source) {
        std::vector<std::string> out;
        for (const char* toml : plots) {
            auto built = plotdsl::build_plot_document(toml, source);
            out.push_back(built.ok() ? plotdsl::plot_to_svg(*built) : "failed: " + built.message());
        }
        return out;
    };
    const SheetPlotSource bulk = sheet.source();
    const std::vector<std::string> bulk_svgs = svgs(bulk);
    EXPECT_EQ(bulk_svgs, svgs(CellByCellSource(bulk)));
    for (std::size_t i = 0; i < bulk_svgs.size(); ++i) {
        EXPECT_EQ(bulk_svgs[i].rfind("failed", 0), std::string::npos) << plots[i] << bulk_svgs[i];
    }

    // With many cells elsewhere the few cells of a small range are looked
    // up one by one; the drawing stays the same.
    for (int row = 1; row <= 200; ++row) sheet.type("H" + std::to_string(row), std::to_string(row));
    drain(*sheet.queue, sheet.table);
    const SheetPlotSource busy = sheet.source();
    EXPECT_EQ(svgs(busy), svgs(CellByCellSource(busy)));
    EXPECT_EQ(svgs(busy), bulk_svgs);
}

// The sheet's bulk read gives every cell of a rectangle as the cell-by-cell
// read gives it, and Empty below the rows it returns: numbers, number
// texts, dates, flags, NA words, words, blanks, error values and formula
// results. The first read keeps its rows' cells for later reads; reads
// of other columns within those rows, of fewer rows, and of rows outside
// them (passed over again) read the same, and so does a copy of the source
// over edited maps.
TEST(TypedRangeColumns, BulkCellsAreTheCellByCellCells) {
    PlotSheet sheet;
    sheet.column('A', {"Amount", "1.5", "", "NA", "$5", "word", "=2*3", "3.25", "=1/3", "-7", "", "12"});
    sheet.column('B', {"Value", "4", "=A2*2", "", "=1/0", "#N/A", "TRUE", "false", "=A7&\"x\"", "9"});
    sheet.column('C', {"When", "2024-01-05", "n/a", "2024/02/01", "", "2024-03-10", "=B2+1", "0001-01-01"});
    sheet.column('D', {"", "North", "", "", "South"});
    sheet.type("F30", "40");
    drain(*sheet.queue, sheet.table);

    struct Read {
        uint64_t first_row, last_row, first_col, last_col;
    };
    const auto check = [](const render::SheetCellSource& source, const Read& r) {
        std::vector<render::CellDatum> data;
        const std::optional<uint64_t> rows =
            source.cell_data(std::nullopt, r.first_row, r.last_row, r.first_col, r.last_col, data);
        const std::string at = std::to_string(r.first_row) + ".." + std::to_string(r.last_row) + " x " +
                               std::to_string(r.first_col) + ".." + std::to_string(r.last_col);
        ASSERT_TRUE(rows) << at;
        const uint64_t width = r.last_col - r.first_col + 1;
        ASSERT_EQ(data.size(), *rows * width) << at;
        for (uint64_t row = r.first_row; row <= std::min<uint64_t>(r.last_row, 60); ++row) {
            for (uint64_t col = r.first_col; col <= r.last_col; ++col) {
                const render::CellDatum want = source.cell_datum(std::nullopt, row, col);
                const uint64_t i = row - r.first_row;
                if (i < *rows) {
                    EXPECT_EQ(data[i * width + (col - r.first_col)], want) << at << " row " << row << " col " << col;
                } else {
                    EXPECT_TRUE(want.is_empty()) << at << " row " << row << " col " << col;
                }
            }
        }
    };
    const render::SheetCellSource source = render::sheet_cell_source(sheet.table);
    const Read reads[] = {
        {0, 1048575, 0, 1}, {0, 1048575, 2, 3}, {1, 9, 1, 2}, {0, 40, 0, 6}, {5, 9, 0, 3}, {12, 40, 0, 5},
    };
    for (const Read& r : reads) check(source, r);

    // First read rows 2..6 only: a later read of rows 0..40 passes over the
    // maps again.
    const render::SheetCellSource narrow = render::sheet_cell_source(sheet.table);
    check(narrow, {2, 6, 0, 3});
    check(narrow, {0, 40, 0, 3});
    check(narrow, {3, 9, 0, 3});

    // A copy over the maps after an edit reads the edited cells.
    render::SheetCellSource copy = source;
    sheet.type("A3", "77");
    sheet.type("B4", "=A3+1");
    drain(*sheet.queue, sheet.table);
    const render::SheetCellSource edited = render::sheet_cell_source(sheet.table);
    copy.cell_texts = edited.cell_texts;
    copy.cell_values = edited.cell_values;
    copy.strings = edited.strings;
    check(copy, {0, 1048575, 0, 3});
    std::vector<render::CellDatum> data;
    ASSERT_TRUE(copy.cell_data(std::nullopt, 0, 40, 0, 1, data));
    EXPECT_EQ(data[2 * 2], render::CellDatum{77.0});
    EXPECT_EQ(data[3 * 2 + 1], render::CellDatum{78.0});
}

// A formula's number reaches the plot with every digit, not in the twelve
// the cell shows; a text typed after an apostrophe, a formula's text and a
// code typed into a cell formatted as plain text stay the texts they are
// ('007, ="007" and 007 in a text cell are 007, not 7), read in bulk or
// cell by cell alike. Reference values are python3's reprs.
TEST(TypedRangeColumns, FormulaNumbersKeepEveryDigitAndTextsStayTexts) {
    PlotSheet sheet;
    sheet.column('A', {"v", "=1/3", "=PI()", "=123456789.123456789", "=2/7*1E-5"});
    sheet.column('B', {"code", "'007", "=\"007\"", "abc", "'TRUE", "=\"12\"&\"\""});
    // Column C formatted as plain text before its codes are typed.
    select(sheet.table, "C1", "C4");
    const std::optional<NumberFormatCommand> plain = number_format_command("zorbel::FormatNumberPlainText", "$");
    ASSERT_TRUE(plain);
    sheet.table.apply_number_format(plain->change, plain->text);
    drain(*sheet.queue, sheet.table);
    sheet.column('C', {"zip", "007", "1e3", "'42"});
    drain(*sheet.queue, sheet.table);
    const std::vector<double> numbers = {0.3333333333333333, 3.141592653589793, 123456789.12345679,
                                         2.8571428571428573e-06};
    const DataColumn::Texts codes = {"007", "007", "abc", "TRUE", "12"};
    const SheetPlotSource bulk = sheet.source();
    const CellByCellSource one_by_one(bulk);
    for (const plotdsl::DataSource* source : {static_cast<const plotdsl::DataSource*>(&bulk),
                                              static_cast<const plotdsl::DataSource*>(&one_by_one)}) {
        for (const char* range : {"A:A", "A1:A5"}) {
            const PlotSpec spec = sheet.parse(std::string("[[layer]]\nmark = \"points\"\nx = \"") + range + "\"\n");
            const DataFrame frame = build_layer_frame(merge_layer_aes(spec.aes, spec.layers.front().aes), *source, false);
            const auto* x = frame.find("x") ? std::get_if<DataColumn::Numbers>(&frame.find("x")->values) : nullptr;
            ASSERT_NE(x, nullptr) << range;
            EXPECT_EQ(*x, numbers) << range;
        }
        for (const char* range : {"C:C", "C1:C4"}) {
            const PlotSpec spec =
                sheet.parse(std::string("[[layer]]\nmark = \"points\"\nx = \"") + range + "\"\nheader = true\n");
            const DataFrame frame = build_layer_frame(merge_layer_aes(spec.aes, spec.layers.front().aes), *source, true);
            const DataColumn* x = frame.find("x");
            ASSERT_TRUE(x && x->texts()) << range;
            EXPECT_EQ(*x->texts(), (DataColumn::Texts{"007", "1e3", "'42"})) << range;
        }
        for (const char* range : {"B:B", "B1:B6"}) {
            const PlotSpec spec =
                sheet.parse(std::string("[[layer]]\nmark = \"points\"\nx = \"") + range + "\"\nheader = true\n");
            const DataFrame frame = build_layer_frame(merge_layer_aes(spec.aes, spec.layers.front().aes), *source, true);
            const DataColumn* x = frame.find("x");
            ASSERT_TRUE(x && x->texts()) << range;
            EXPECT_EQ(*x->texts(), codes) << range;
        }
    }
}

}  // namespace
}  // namespace datatable::testing
