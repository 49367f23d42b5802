// Multi-panel figures over typed cells (grid, canvas growth, relative
// widths, overlap, clip ids) and the SVG and pixels of a finished bar chart.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <map>
#include <set>

#include "datatable/tests/plot_sheet.h"
#include "plotdsl/data/flow_sample.h"
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/facet/facet_panels.h"
#include "plotdsl/tests/png_image.h"

namespace datatable::testing {
namespace {

using namespace plotdsl;

// One panel over the cells the fixture fills. The [[subplot]] header adds an element to an array,
// so repeated copies of this text make further panels, and the shared title "T" lets a test count
// panels by their text.
constexpr const char* kSubplot = R"(
[[subplot]]
title = "T"
[[subplot.layer]]
mark = "line"
aes = { x = "A1:A3", y = "B1:B3" }
)";

// The [layout] section goes in front because a TOML key belongs to the last header before it:
// layout keys appended after the subplots would land in the last layer. Several keys are passed
// with line breaks between them, as in "ncol = 2\nwidths = [3, 1]".
std::string figure(int subplots, const std::string& layout) {
    std::string doc = "[layout]\n" + layout + "\n";
    for (int i = 0; i < subplots; ++i) doc += kSubplot;
    return doc;
}

// The sheet is filled anew before each test, so x is 1 to 3 and y is 4 to 6 whatever another test
// did.
struct TypedFigure : ::testing::Test {
    PlotSheet sheet;
    void SetUp() override {
        sheet.column('A', {"1", "2", "3"});
        sheet.column('B', {"4", "5", "6"});
    }
    // Where panel i's clip rectangle landed.
    static const prim::ClipRect& clip(const BuiltPlot& plot, std::uint32_t id) {
        const auto* c = find_clip(plot, id);
        // EXPECT, not ASSERT, because a fatal gtest assertion cannot return from a function that
        // yields a value. The test goes on with the empty rectangle below, so a missing id is
        // reported and no null pointer is read.
        EXPECT_NE(c, nullptr) << id;
        // Static, since the function returns a reference. A rectangle that is found lies inside
        // the plot, so the caller must keep that plot in a named variable.
        static const prim::ClipRect none{};
        return c ? *c : none;
    }
};

// Three routes must give an equal plot: the parsed spec, the document text, and a figure whose
// subplot list is empty and whose base is that spec.
TEST_F(TypedFigure, WithoutSubplotsItIsThePlot) {
    const std::string doc = R"(
[plot]
title = "One"
[[layer]]
mark = "line"
aes = { x = "A1:A3", y = "B1:B3" }
)";
    const BuiltPlot direct = sheet.build(sheet.parse(doc));
    EXPECT_EQ(sheet.build(doc), direct);
    FigureSpec single;
    single.base = sheet.parse(doc);
    auto laid = figure_layout(single, sheet.source());
    ASSERT_TRUE(laid.ok());
    EXPECT_EQ(*laid, direct);
}

// The expected steps follow from a 600 x 400 canvas with gaps of 16. Two columns are (600 - 16) /
// 2 = 292 wide, so the next one starts 308 further right; two rows are (400 - 16) / 2 = 192 high,
// so the next one starts 208 lower.
TEST_F(TypedFigure, ThreeSubplotsInTwoColumns) {
    const BuiltPlot plot = sheet.build(figure(3, "ncol = 2"));
    EXPECT_EQ(plot.width, 600.0f);
    EXPECT_EQ(plot.height, 400.0f);
    EXPECT_EQ(plot.background, std::optional<std::string>("#ffffff"));
    // The canvas has to be the first primitive of the list, and front() relies on that.
    const auto* canvas = std::get_if<prim::Rect>(&plot.primitives.front());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->fill, std::optional<std::string>("#ffffff"));
    // Clip ids step by 100 from one subplot to the next, starting at 1, so subplot i is found
    // under 100 * i + 1.
    const auto& c0 = clip(plot, 1);
    const auto& c1 = clip(plot, 101);
    const auto& c2 = clip(plot, 201);
    EXPECT_FLOAT_EQ(c1.x - c0.x, 308.0f);
    EXPECT_FLOAT_EQ(c1.y, c0.y);
    // The third subplot wraps: back to the first column's x, one row further down.
    EXPECT_FLOAT_EQ(c2.x, c0.x);
    EXPECT_FLOAT_EQ(c2.y - c0.y, 208.0f);
    // A 292-wide cell keeps the default margins of 50 and 52.
    EXPECT_FLOAT_EQ(c0.width, 292.0f - c0.x - 52.0f);
    std::size_t titles = 0;
    for (const auto* t : all_of_kind<prim::Text>(plot.primitives)) titles += t->text == "T";
    EXPECT_EQ(titles, 3u);
}

TEST_F(TypedFigure, CanvasGrowsAndWidthsShareTheFreeSpace) {
    // Taking four gaps of 16 from 1164 leaves 1100, or 220 for a column. A canvas of 600 would
    // leave only 107.2, so the width grows.
    EXPECT_EQ(sheet.build(figure(5, "ncol = 5")).width, 1164.0f);
    const BuiltPlot weighted = sheet.build(figure(2, "ncol = 2\nwidths = [3, 1]"));
    // Only the 584 left after the gap is shared out. Weights 3 and 1 give the first column 438,
    // and the second starts 438 + 16 = 454 further right. Both panels have the same left margin,
    // so the distance between clips is the distance between cells.
    EXPECT_FLOAT_EQ(clip(weighted, 101).x - clip(weighted, 1).x, 0.75f * 584.0f + 16.0f);
    // A column without an entry in widths gets no share: the first takes all 584, and the second
    // starts at 600, the right edge of the canvas.
    const BuiltPlot short_list = sheet.build(figure(2, "ncol = 2\nwidths = [1]"));
    EXPECT_FLOAT_EQ(clip(short_list, 101).x - clip(short_list, 1).x, 584.0f + 16.0f);
}

// An explicit nrow wins over the number of subplots. The third and fourth keep their column but
// stay in the only row, so they land on the first and second, and the canvas does not get taller.
TEST_F(TypedFigure, TooFewRowsDrawSurplusSubplotsOverTheLastRow) {
    const BuiltPlot plot = sheet.build(figure(4, "ncol = 2\nnrow = 1"));
    EXPECT_EQ(plot.height, 400.0f);
    EXPECT_EQ(clip(plot, 201).x, clip(plot, 1).x);
    EXPECT_EQ(clip(plot, 201).y, clip(plot, 1).y);
    EXPECT_EQ(clip(plot, 301).x, clip(plot, 101).x);
}

// kNeverClip is a marker stored in the same field as real ids. If the offset were added to it, the
// text would point at a clip rectangle that does not exist.
TEST(FigureClips, OffsetSkipsTheNeverClipMarker) {
    prim::Group group;
    prim::Rect rect;
    rect.clip = 7;
    prim::Text text;
    text.clip = kNeverClip;
    group.children = {rect, text, prim::ClipRect{7, 1, 2, 3, 4}};
    // Both steps have to reach the children of a group. The clip rectangle moves from (1, 2) to
    // (11, 22) and keeps its size 3 x 4, while id 7 becomes 207 both there and in the rect that
    // refers to it.
    const Primitive moved = offset_clip_ids(translate_primitive(Primitive(group), 10.0f, 20.0f), 200);
    const auto& children = std::get<prim::Group>(moved).children;
    EXPECT_EQ(std::get<prim::Rect>(children[0]).clip, std::optional<std::uint32_t>(207));
    EXPECT_EQ(std::get<prim::Rect>(children[0]).x, 10.0f);
    EXPECT_EQ(std::get<prim::Text>(children[1]).clip, std::optional<std::uint32_t>(kNeverClip));
    EXPECT_EQ(std::get<prim::ClipRect>(children[2]), (prim::ClipRect{207, 11, 22, 3, 4}));
}

TEST_F(TypedFigure, FacetedSubplotsKeepTheirClipIdsApart) {
    // A sheet of its own, because the facets need a fourth row and a grouping column that the
    // fixture lacks.
    PlotSheet s;
    s.column('A', {"1", "2", "3", "4"});
    s.column('B', {"4", "5", "6", "7"});
    s.column('C', {"p", "q", "r", "t"});
    PlotSpec faceted = s.parse(R"(
[[layer]]
mark = "points"
aes = { x = "A1:A4", y = "B1:B4", grp = "C1:C4" }
)");
    faceted.facet = FacetWrap{2, std::nullopt, {"grp"}, false};  // ids 10, 11, 110, 111
    FigureSpec fig;
    fig.subplots = {faceted, faceted};
    // Four distinct values in C make four panels in each of the two subplots, hence the 8 clip
    // rectangles expected below.
    fig.layout.ncol = 2;
    auto built = figure_layout(fig, s.source());
    ASSERT_TRUE(built.ok());
    // A multiset keeps duplicates, so an id used by both subplots shows up as a count of 2 instead
    // of vanishing.
    std::multiset<std::uint32_t> ids;
    for (const auto* c : all_of_kind<prim::ClipRect>(built->primitives)) ids.insert(c->id);
    EXPECT_EQ(ids.size(), 8u);
    for (std::uint32_t id : ids) EXPECT_EQ(ids.count(id), 1u) << id;
    // Every clipped shape names a clip rectangle of the figure.
    for (const auto* c : all_of_kind<prim::Circle>(built->primitives)) {
        ASSERT_TRUE(c->clip.has_value());
        EXPECT_EQ(ids.count(*c->clip), 1u);
    }
}

TEST(FigureRead, ErrorsKeepTheirExactTexts) {
    // The elements of subplot are plain integers here, which is what the message objects to; the
    // header text occurs only inside a string.
    auto bad = figure_parse("subplot = [1, 2]\nx = \"[[subplot]]\"\n");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "each [[subplot]] must be a table");
    auto layer = figure_parse("[[subplot]]\nlayer = 3\n");
    ASSERT_FALSE(layer.ok());
    EXPECT_EQ(layer.message(), "'layer' must be an array (use [[layer]])");
    // Odd numbers are adapted, not rejected: 2.9 is cut to 2, 5000000000 stops at the largest
    // 32-bit value, and the integer 8 is read as a float. The text in widths is dropped and the
    // list closes up, so 2.5 becomes the second entry.
    auto counts = figure_parse("[layout]\nncol = 2.9\nnrow = 5000000000\ngap_x = 8\nwidths = [1, \"a\", 2.5]\n");
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->layout.ncol, 2u);
    EXPECT_EQ(counts->layout.nrow, std::optional<std::uint32_t>(4294967295u));
    EXPECT_EQ(counts->layout.gap_x, 8.0f);
    EXPECT_EQ(counts->layout.widths, (std::optional<std::vector<float>>{{1.0f, 2.5f}}));
    EXPECT_TRUE(counts->subplots.empty());
    // "[[subplot]]" only inside a string: one plot, its size the figure's.
    auto plain = figure_parse("[plot]\ntitle = \"[[subplot]]\"\nwidth = 300\n");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->base.title, std::optional<std::string>("[[subplot]]"));
    EXPECT_EQ(plain->width, 300.0f);
    // The parse error must come through the document builder unchanged. The temporary sheet lives
    // until the end of this full expression, so it outlasts the call that reads it.
    auto broken = build_plot_document("[[subplot]]\nlayer = 3\n", PlotSheet().source());
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.message(), "'layer' must be an array (use [[layer]])");
}

// A bar chart with a title, a fill legend and two facets, written as SVG and
// rasterised.
TEST(TypedPlotPicture, FacetedBarChartSvgAndPixels) {
    PlotSheet sheet;
    sheet.column('A', {"1", "2", "3", "4"});
    sheet.column('B', {"4", "5", "6", "7"});
    sheet.column('C', {"p", "q", "p", "q"});
    sheet.column('D', {"a", "b", "a", "b"});
    PlotSpec spec = sheet.parse(R"(
[plot]
title = "Bars"
[[layer]]
mark = "bars"
aes = { x = "A1:A4", y = "B1:B4", grp = "C1:C4", fill = "D1:D4" }
)");
    // C alternates between p and q, so there are two panels with two bars each. D feeds the fill
    // and gives the legend its two entries.
    spec.facet = FacetWrap{std::nullopt, 1, {"grp"}, false};
    const BuiltPlot plot = sheet.build(spec);
    const std::string svg = plot_to_svg(plot);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    std::map<std::string, int> counts;
    std::set<std::string> clip_ids;
    std::set<std::string> clip_refs;
    for (pugi::xpath_node n : doc.select_nodes("//*")) {
        const pugi::xml_node e = n.node();
        ++counts[e.name()];
        if (std::string(e.name()) == "clipPath") clip_ids.insert(e.attribute("id").value());
        // A missing attribute converts to false, so only elements that carry a clip-path are
        // collected.
        if (auto ref = e.attribute("clip-path")) clip_refs.insert(ref.value());
    }
    // The count and the set work together: two elements and two different ids mean that no id is
    // defined twice. The references are a set because several bars share one clip.
    EXPECT_EQ(counts["clipPath"], 2);
    EXPECT_EQ(clip_ids, (std::set<std::string>{"clip-10", "clip-11"}));
    EXPECT_EQ(clip_refs, (std::set<std::string>{"url(#clip-10)", "url(#clip-11)"}));
    // Four bars, two strips, two legend swatches, two panel backgrounds, the canvas twice.
    int bars = 0, strips = 0, swatches = 0;
    // Rects are told apart by their attributes alone: a clip reference marks a bar, the fill a
    // strip, and width with corner radius a legend swatch.
    for (pugi::xpath_node n : doc.select_nodes("//rect")) {
        const pugi::xml_node r = n.node();
        if (r.attribute("clip-path")) ++bars;
        if (std::string(r.attribute("fill").value()) == "#eeeeee") ++strips;
        if (std::string(r.attribute("width").value()) == "10" && std::string(r.attribute("rx").value()) == "2") {
            ++swatches;
        }
    }
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(strips, 2);
    EXPECT_EQ(swatches, 2);
    const auto legend = legend_swatches(plot);
    ASSERT_EQ(legend.size(), 2u);
    EXPECT_FLOAT_EQ(legend[1]->y - legend[0]->y, 18.0f);
    // The legend starts 8 to the right of the plot area: 600 - 52 + 8 = 556.
    EXPECT_FLOAT_EQ(legend[0]->x, 600.0f - 52.0f + 8.0f);
    // The legend moves down only if the title needs more than the top margin of 52. At font size
    // 12 the title takes 16 + 24 + 10 = 50 and y stays 52; at 14 it takes 54 and y becomes 54.
    EXPECT_FLOAT_EQ(legend[0]->y, 52.0f + (16.0f + 2.0f * spec.font_size + 10.0f - 52.0f > 0
                                               ? 16.0f + 2.0f * spec.font_size + 10.0f - 52.0f
                                               : 0.0f));
    EXPECT_NE(find_text(plot, "Bars"), nullptr);

    // Rasterised at the plot's own size, so plot coordinates can be used directly as pixel
    // positions below.
    const RasterResult raster = svg_rasterize(svg, 600, 400);
    const auto* png = std::get_if<raster::Png>(&raster);
    ASSERT_NE(png, nullptr);
    const plotdsl::testing::Image image(png->bytes);
    ASSERT_TRUE(image.ok());
    // The middle of the first bar has the first palette colour.
    const prim::Rect* first_bar = nullptr;
    for (const auto* r : all_of_kind<prim::Rect>(plot.primitives)) {
        // Clip id 10 belongs to the first facet, and its first filled rect is the bar of the first
        // row.
        if (r->clip == std::optional<std::uint32_t>(10) && r->fill) {
            first_bar = r;
            break;
        }
    }
    ASSERT_NE(first_bar, nullptr);
    // The centre is sampled because pixels at the edge of a bar may be blended with what lies
    // behind it.
    EXPECT_EQ(image.hex_at(int(first_bar->x + first_bar->width / 2), int(first_bar->y + first_bar->height / 2)),
              PlotStyle{}.palette[0]);
    // A horizontal grid line above the bars shows the grid colour at full
    // strength only where the line is opaque; the default half-pixel grid
    // blends it over white.
    const prim::Rect* grid = nullptr;
    for (const auto* g : all_of_kind<prim::Group>(plot.primitives)) {
        if (g->role == std::optional<GroupRole>(GroupRole{StructuralRole::Grid})) {
            const auto& r = std::get<prim::Rect>(g->children[0]);
            // Height 1 picks out horizontal lines, since vertical ones are as tall as the panel.
            // The loop does not stop at a match, so the last such line is used.
            if (r.height == 1.0f) grid = &r;
        }
    }
    ASSERT_NE(grid, nullptr);
    const auto px = image.at(int(grid->x + 2), int(grid->y));
    // #e8e8e8 at opacity 0.5 over white: 0xe8 * 0.5 + 0xff * 0.5 = 243.5.
    EXPECT_NEAR(px.r, 243, 1);
    EXPECT_EQ(px.r, px.g);
}

}  // namespace
}  // namespace datatable::testing

namespace datatable::testing {
namespace {

using namespace plotdsl;

TEST(PlotTheme, DocumentSettingsStayAndTheThemeFillsTheGaps) {
    PlotSheet sheet;
    sheet.column('A', {"1", "2"});
    sheet.column('B', {"3", "4"});
    plot_theme::PlotThemeValues theme;
    // The four components are hue, saturation, lightness and opacity, so the third alone takes
    // these two greys from black to white.
    theme.palette.bg = {0.0f, 0.0f, 0.0f, 1.0f};        // black canvas
    theme.palette.panel_bg = {0.0f, 0.0f, 1.0f, 1.0f};  // white panel
    const std::string doc = "[[layer]]\nmark = \"line\"\naes = { x = \"A1:A2\", y = \"B1:B2\" }\n";
    auto plot = build_plot_document(doc, sheet.source(), &theme);
    ASSERT_TRUE(plot.ok());
    EXPECT_EQ(plot->background, std::optional<std::string>("#000000"));

    PlotSpec spec = sheet.parse(doc);
    // The override must be set before the theme is filled in: filling adds only keys that are
    // absent, so background stays and panel_background is added.
    spec.theme_overrides["background"] = PlotValue("#123456");
    plot_theme::fill_theme_params(spec, theme);
    EXPECT_EQ(spec.theme_overrides.at("background"), PlotValue("#123456"));
    EXPECT_EQ(spec.theme_overrides.at("panel_background"), PlotValue("#ffffff"));
    EXPECT_EQ(sheet.build(spec).background, std::optional<std::string>("#123456"));
}

TEST(FlowSample, LinksFillColumnsCThroughE) {
    // Five names on either side but four values: the fifth pair has no value and makes no link, so
    // row index 4 stays empty. Columns are counted from 0, which puts value, source and target at
    // 2, 3 and 4.
    const FlowSampleSource four = flow_sample_source({"a", "b", "c", "d", "e"}, {"v", "w", "x", "y", "z"},
                                                     {1.5, 2, 3, 4});
    EXPECT_EQ(four.cell_value(std::nullopt, 0, 2), PlotCell(1.5));
    EXPECT_EQ(four.cell_value(std::nullopt, 0, 3), PlotCell("a"));
    EXPECT_EQ(four.cell_value(std::nullopt, 0, 4), PlotCell("v"));
    EXPECT_EQ(four.cell_value(std::nullopt, 3, 0), PlotCell(0.0));
    EXPECT_EQ(four.cell_text(std::nullopt, 0, 2), std::optional<std::string>("1.5"));
    for (std::uint64_t col = 0; col < 6; ++col) EXPECT_TRUE(four.cell_value(std::nullopt, 4, col).empty()) << col;
    for (std::uint64_t row = 0; row < 4; ++row) EXPECT_TRUE(four.cell_value(std::nullopt, row, 5).empty());
    EXPECT_EQ(four.cell_text(std::nullopt, 4, 3), std::nullopt);

    // With no values there are no links, and even the first row is empty.
    const FlowSampleSource none = flow_sample_source({"a"}, {"b"}, {});
    for (std::uint64_t col = 0; col < 5; ++col) EXPECT_TRUE(none.cell_value(std::nullopt, 0, col).empty());

    // A sankey layer's ranges find the links.
    const FlowSampleSource sample = flow_sample_source({"a", "a", "b"}, {"b", "c", "c"}, {3, 2, 1});
    const PlotSpec spec = *plot_parse(
        "[[layer]]\nmark = \"sankey\"\naes = { value = \"C1:C3\", source = \"D1:D3\", target = \"E1:E3\" }\n");
    // The cell ranges count rows from 1 and the source from 0, so C1:C3 reads column 2, rows 0 to
    // 2.
    const DataFrame data = layer_data(spec, spec.layers[0], sample);
    ASSERT_NE(data.find("value"), nullptr);
    EXPECT_EQ(data.find("value")->to_numbers(), (std::vector<double>{3, 2, 1}));
    ASSERT_NE(data.find("target"), nullptr);
    EXPECT_EQ(data.find("target")->to_strings(), (DataColumn::Texts{"b", "c", "c"}));
    // A sankey layer that names no ranges must still build over the sample.
    EXPECT_TRUE(build_plot_document("[[layer]]\nmark = \"sankey\"\n", sample).ok());
}

}  // namespace
}  // namespace datatable::testing
