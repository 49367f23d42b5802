/*
 * Checks how plot text in TOML becomes a PlotSpec. Tests go through parse_ok or parse_error, for
 * the two outcomes: a spec, possibly with diagnostics, or one message that ends the parse. A
 * recurring rule is order: keys are taken by their bytes and not as written, which decides which
 * section wins and how scales and warnings line up. Many values of the wrong kind fall back to
 * defaults, while nested tables and dates among plot values fail the document. One test hands
 * read_plot_tree a ready tree instead of text.
 */
#include "plotdsl/parse/toml_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "parse_helpers.h"
#include "plotdsl/parse/plot_sections.h"

namespace plotdsl {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::parse_error;
using testing::parse_ok;
using testing::range_value;

// Lists the keys in the map's own order, so a comparison checks order as well as content.
std::vector<std::string> aes_names(const AesMap& map) {
    std::vector<std::string> names;
    for (const auto& [key, value] : map) names.emplace_back(key.name());
    return names;
}

TEST(PlotParse, TablesIterateInUnsignedByteOrder) {
    // "Z" is 0x5A, "z" 0x7A and "é" starts with 0xC3: a signed comparison
    // would put "é" first.
    PlotSpec spec = parse_ok("[aes]\n\"\u00e9t\u00e9\" = 1\nz = 2\nZ = 3\n\"a b\" = 4\n");
    // The key with the space starts with 0x61, which puts it between Z and z.
    EXPECT_EQ(aes_names(spec.aes), (std::vector<std::string>{"Z", "a b", "z", "\u00e9t\u00e9"}));
    spec = parse_ok("[[layer]]\nmark = \"text\"\n\"\u00e9\" = 1\nzeta = 2\nalpha = 3\nx = 4\ny = 5\n");
    std::vector<std::string> params;
    for (const auto& [name, value] : spec.layers[0].params) params.push_back(name);
    EXPECT_EQ(params, (std::vector<std::string>{"alpha", "x", "y", "zeta", "\u00e9"}));
}

// Sections are applied in sorted key order, so when two set the same thing the later name wins,
// wherever it stands in the text. The height, which canvas alone gives, is kept.
TEST(PlotParse, LaterKeysWin) {
    PlotSpec spec = parse_ok("[plot]\nwidth = 900\n[canvas]\nwidth = 800\nheight = 500\n");
    EXPECT_EQ(spec.width, 900.0f);  // "plot" sorts after "canvas"
    EXPECT_EQ(spec.height, 500.0f);

    spec = parse_ok("[coord_flip]\n[geo]\n");
    EXPECT_TRUE(std::holds_alternative<CoordGeo>(spec.coord));
    // A limit needs exactly two numbers: the list of three is ignored, and ylim stays empty
    // without failing the document.
    spec = parse_ok("[coord_flip]\nxlim = [0, 10]\nylim = [1, 2, 3]\n");
    EXPECT_EQ(std::get<CoordFlip>(spec.coord), (CoordFlip{NumberPair(0, 10), std::nullopt}));
    spec = parse_ok("coord = 1\n");
    EXPECT_EQ(std::get<CoordCartesian>(spec.coord), CoordCartesian{});
    spec = parse_ok("[cartesian]\nylim = [-1, 1]\n");
    EXPECT_EQ(std::get<CoordCartesian>(spec.coord), (CoordCartesian{std::nullopt, NumberPair(-1, 1)}));

    // The key's presence makes the grid; the value false does not turn it off.
    spec = parse_ok("facet_grid = false\n");
    EXPECT_TRUE(spec.facet && std::holds_alternative<FacetGrid>(*spec.facet));
    // facet_wrap sorts after facet_grid and replaces it. Counts become unsigned whole numbers: 2.9
    // is cut to 2, and -1 is raised to 0.
    spec = parse_ok("facet_grid = false\n[facet_wrap]\nncol = 2.9\nnrow = -1\n");
    ASSERT_TRUE(spec.facet && std::holds_alternative<FacetWrap>(*spec.facet));
    EXPECT_EQ(std::get<FacetWrap>(*spec.facet).ncol, 2u);
    EXPECT_EQ(std::get<FacetWrap>(*spec.facet).nrow, 0u);
    spec = parse_ok("facet = \"g\"\n");
    EXPECT_EQ(std::get<FacetWrap>(*spec.facet), FacetWrap{});
    // The variables: a text or a list of texts (others skipped); `facets`
    // before `vars`.
    spec = parse_ok("[facet_wrap]\nfacets = \"region\"\nvars = \"other\"\n");
    EXPECT_EQ(std::get<FacetWrap>(*spec.facet).vars, (std::vector<std::string>{"region"}));
    spec = parse_ok("[facet]\nvars = [\"a\", 3, \"b\"]\n");
    EXPECT_EQ(std::get<FacetWrap>(*spec.facet).vars, (std::vector<std::string>{"a", "b"}));
    spec = parse_ok("[facet_grid]\nrows = \"r\"\ncols = [\"c\"]\n");
    EXPECT_EQ(std::get<FacetGrid>(*spec.facet), (FacetGrid{{"r"}, {"c"}, false, false}));
    spec = parse_ok("facet_grid = false\n");
    EXPECT_EQ(std::get<FacetGrid>(*spec.facet), FacetGrid{});
    // A [facet] naming a row or a column of panels is a grid.
    spec = parse_ok("[facet]\ncol = \"Region\"\n");
    EXPECT_EQ(std::get<FacetGrid>(*spec.facet), (FacetGrid{{}, {"Region"}, false, false}));
    spec = parse_ok("[facet_grid]\nrow = \"r\"\n");
    EXPECT_EQ(std::get<FacetGrid>(*spec.facet), (FacetGrid{{"r"}, {}, false, false}));
    // A column count does not name a column of panels, so this stays a wrap.
    spec = parse_ok("[facet]\nncol = 2\n");
    EXPECT_EQ(std::get<FacetWrap>(*spec.facet), (FacetWrap{2, std::nullopt, {}, false}));
}

TEST(PlotParse, GeoCoordinates) {
    EXPECT_EQ(std::get<CoordGeo>(parse_ok("[coord_geo]\nregion = \"country:FRA\"\nprojection = \"mercator\"\n").coord),
              (CoordGeo{"country:FRA", "mercator"}));
    // A region that is not text falls back to world, yet an empty projection is text and is kept
    // as given.
    EXPECT_EQ(std::get<CoordGeo>(parse_ok("[geo]\nregion = 5\nprojection = \"\"\n").coord),
              (CoordGeo{"world", ""}));
    EXPECT_EQ(std::get<CoordGeo>(parse_ok("geo = true\n").coord), CoordGeo{});
}

// The section name picks the scale kind, and its presence is enough: scale_x_log10 = false still
// adds a scale. The sections are out of order in the text to show that the result follows the
// sorted keys, from fill_scale to x_axis.
TEST(PlotParse, SectionScales) {
    PlotSpec spec = parse_ok(R"(
scale_x_log10 = false
scale_y_sqrt = {}
[scale_fill_brewer]
palette = "Blues"
direction = -1
[scale_stroke_manual]
values = "#123456"
[fill_scale]
palette = ["#a"]
[size_scale]
range = [1, 8]
[scale_fill_steps]
n_breaks = 5
low = ""
[scale_stroke_steps]
[x_axis]
n_breaks = 3
[scale_y_discrete]
limits = ["lo", "hi"]
)");
    // In key order.
    std::vector<std::size_t> tags;
    // The tags are positions in the ScaleSpec variant, so moving or inserting an alternative there
    // changes these numbers.
    for (const ScaleSpec& s : spec.scales) tags.push_back(s.index());
    EXPECT_EQ(tags, (std::vector<std::size_t>{8, 9, 29, 6, 28, 18, 5, 27, 10, 2}));
    // The palette list of fill_scale does not reach the manual scale's values, which stay empty.
    EXPECT_EQ(std::get<scale::FillManual>(spec.scales[0]).values, std::vector<std::string>{});
    EXPECT_EQ(std::get<scale::FillBrewer>(spec.scales[1]).options, (BrewerOptions{BrewerPalette::Blues, -1}));
    // An empty low is kept as text, while the colour that is not given takes its default.
    EXPECT_EQ(std::get<scale::FillSteps>(spec.scales[2]).steps, (ColourSteps{"", "#08306b", 5}));
    EXPECT_EQ(std::get<scale::StrokeManual>(spec.scales[3]).values, std::vector<std::string>{"#123456"});
    EXPECT_EQ(std::get<scale::StrokeSteps>(spec.scales[4]).steps, ColourSteps{});
    EXPECT_EQ(std::get<scale::YDiscrete>(spec.scales[6]).options.limits, (std::vector<std::string>{"lo", "hi"}));
    EXPECT_EQ(std::get<scale::SizeRange>(spec.scales[8]).range, NumberPair(1, 8));
    EXPECT_EQ(std::get<scale::XContinuous>(spec.scales[9]).options.n_breaks, 3u);

    spec = parse_ok("scale_stroke_manual = 3\nx_axis = \"wide\"\n");
    ASSERT_EQ(spec.scales.size(), 2u);
    EXPECT_EQ(std::get<scale::StrokeManual>(spec.scales[0]).values, std::vector<std::string>{});
    EXPECT_EQ(std::get<scale::XContinuous>(spec.scales[1]).options, AxisOptions{});
}

TEST(PlotParse, Theme) {
    // base is present but is not text, so no theme is named, and composition does not step in for
    // it. Neither key is left among the overrides.
    PlotSpec spec = parse_ok("[theme]\nbase = 3\ncomposition = \"dark\"\ngrid_color = \"#eee\"\n");
    EXPECT_FALSE(spec.theme);
    ASSERT_EQ(spec.theme_overrides.size(), 1u);
    EXPECT_EQ(spec.theme_overrides.at("grid_color"), PlotValue("#eee"));

    // Without base, composition names the theme; with both, as in the next case, base wins.
    spec = parse_ok("[theme]\ncomposition = \"dark\"\npalette = [\"#1\", \"#2\"]\nfont_size = 12\n");
    EXPECT_EQ(spec.theme, "dark");
    EXPECT_EQ(spec.theme_overrides.at("palette"), PlotValue(PlotValue::List{PlotValue("#1"), PlotValue("#2")}));
    EXPECT_EQ(spec.theme_overrides.at("font_size"), PlotValue(12.0));
    EXPECT_FALSE(spec.theme_overrides.count("composition"));

    spec = parse_ok("[theme]\nbase = \"light\"\ncomposition = \"dark\"\n");
    EXPECT_EQ(spec.theme, "light");
    EXPECT_TRUE(spec.theme_overrides.empty());

    EXPECT_EQ(parse_ok("theme = \"vantor_dark\"\n").theme, "vantor_dark");
    EXPECT_FALSE(parse_ok("theme = 4\n").theme);
    // A nested table or a date cannot become a plot value, and it fails the whole document instead
    // of being skipped.
    EXPECT_EQ(parse_error("[theme]\nbase = \"light\"\n[theme.grid]\ncolor = \"#eee\"\n"),
              "unsupported TOML value type");
    EXPECT_EQ(parse_error("[theme]\nupdated = 2024-01-01T00:00:00Z\n"), "unsupported TOML value type");
}

// Font sizes are scaled by 4/3, the step from points to pixels: 12 becomes 16 and the label's 9
// becomes 12, while the rotation is kept as written. The width given as text does not count as a
// number, so the spec has 600, and the label's alpha stays unset for the same reason. None of this
// adds a diagnostic.
TEST(PlotParse, CanvasKeys) {
    PlotSpec spec = parse_ok(R"(
title = "ignored at the top level"
[plot]
title = "Sales"
subtitle = "2024"
background = "#fafafa"
font_family = "Inter"
font_size = 12
title_align = "center"
legend = "bottom"
width = "800"
height = 300.5
x_label = "Month"
[plot.y_label]
text = "Revenue"
font_size = 9
rotation = -90
alpha = "half"
)");
    EXPECT_EQ(spec.title, "Sales");
    EXPECT_EQ(spec.subtitle, "2024");
    EXPECT_EQ(spec.background, "#fafafa");
    EXPECT_EQ(spec.font_family, "Inter");
    EXPECT_EQ(spec.font_size, 16.0f);
    EXPECT_EQ(spec.title_align, TitleAlign::Center);
    EXPECT_EQ(spec.legend, LegendPosition::Bottom);
    EXPECT_EQ(spec.width, 600.0f);
    EXPECT_EQ(spec.height, 300.5f);
    EXPECT_EQ(spec.x_label, (AxisLabel{"Month", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(spec.y_label, (AxisLabel{"Revenue", 12.0f, -90.0f, std::nullopt}));
    EXPECT_TRUE(spec.diagnostics.empty());

    EXPECT_FALSE(parse_ok("title = \"Sales\"\n").title);
    // Choices match by case, so Center and Bottom fall back to Left and Auto, and a number as
    // label gives an empty label.
    spec = parse_ok("[plot]\ntitle_align = \"Center\"\nlegend = \"Bottom\"\nx_label = 5\n");
    EXPECT_EQ(spec.title_align, TitleAlign::Left);
    EXPECT_EQ(spec.legend, LegendPosition::Auto);
    EXPECT_EQ(spec.x_label, AxisLabel{});
}

// Both tables set x, and the plot table wins because aes sorts before plot. Its y joins the same
// mappings, and fill is untouched.
TEST(PlotParse, GlobalXAndYFromAesAndFromThePlotTable) {
    PlotSpec spec = parse_ok(R"(
[aes]
fill = "C1:C3"
x = "A1:A3"
[plot]
x = "B1:B3"
y = "D1:D3"
)");
    EXPECT_EQ(aes_names(spec.aes), (std::vector<std::string>{"fill", "x", "y"}));
    EXPECT_EQ(*spec.aes.find(AesKey(AesChannel::X)), range_value("B1:B3"));
    EXPECT_EQ(*spec.aes.find(AesKey(AesChannel::Y)), range_value("D1:D3"));

    // The plot table contributes data ranges: the text height is no range and 3 is no text, so
    // neither becomes a mapping.
    spec = parse_ok("[plot]\nx = \"A1:A10\"\ny = \"height\"\n");
    EXPECT_EQ(aes_names(spec.aes), std::vector<std::string>{"x"});
    spec = parse_ok("[canvas]\nx = 3\n");
    EXPECT_TRUE(spec.aes.empty());

    // In the aes table other values are kept too: a range becomes a reference, while text, numbers
    // and booleans stay literal. A name that is no known channel, like show, gets a custom key.
    spec = parse_ok("[aes]\nx = \"Sheet1!A:A\"\nfill = \"steelblue\"\nsize = 3\nshow = true\n");
    EXPECT_EQ(*spec.aes.find(AesKey(AesChannel::X)), range_value("Sheet1!A:A"));
    EXPECT_EQ(*spec.aes.find(AesKey(AesChannel::Fill)), AesValue(PlotValue("steelblue")));
    EXPECT_EQ(*spec.aes.find(AesKey(AesChannel::Size)), AesValue(PlotValue(3.0)));
    EXPECT_EQ(*spec.aes.find(AesKey::custom_name("show")), AesValue(PlotValue(true)));
    EXPECT_TRUE(parse_ok("aes = 5\n").aes.empty());
    EXPECT_EQ(parse_error("[aes]\nx = { from = \"A1:A2\" }\n"), "unsupported TOML value type");
}

TEST(PlotParse, RemovedColourThenEmptyLayerWarnings) {
    // The removed key does not count as an x or y mapping, so one layer earns both warnings. They
    // use the canonical name points, although the text says point.
    PlotSpec spec = parse_ok("[[layer]]\nmark = \"point\"\n[layer.aes]\ncolor = \"A1:A3\"\n");
    ASSERT_EQ(spec.diagnostics.size(), 2u);
    EXPECT_EQ(spec.diagnostics[0],
              (Diagnostic{0u, "aes.color", "fill", "layer 0 (points): `aes.color` was removed; use `aes.fill`.",
                          "points"}));
    EXPECT_EQ(spec.diagnostics[1],
              (Diagnostic{0u, "aes.x", "x = \"A1:A100\"",
                          "layer 0 (points): no `x` or `y` mapping \u2014 the layer will render empty.",
                          "points"}));

    // Every removed-colour warning comes before every empty-layer warning.
    spec = parse_ok(R"(
[aes]
colour = "red"
[[layer]]
mark = "line"
color = "red"
[[layer]]
mark = "text"
x = 1
y = 2
colour = "blue"
[[layer]]
mark = "annotate"
)");
    // The plot-wide colour gives one warning, layers 0 and 1 one each, and then come the empty
    // layers 0 and 2. The text layer has x and y parameters and so does not count as empty.
    ASSERT_EQ(spec.diagnostics.size(), 5u);
    // The plot-wide warning has neither a layer nor a mark, so its message lists the replacement
    // for each group of marks. A layer's own warning can name the one that fits, such as stroke
    // for a line.
    EXPECT_EQ(spec.diagnostics[0],
              (Diagnostic{std::nullopt, "colour", "fill",
                          "the `colour` aesthetic was removed; use `fill` (closed shapes), `stroke` (lines), "
                          "or `text_color` (text/label/annotate).",
                          std::nullopt}));
    EXPECT_EQ(spec.diagnostics[1],
              (Diagnostic{0u, "color", "stroke", "layer 0 (line): the `color` param was removed; use `stroke`.",
                          "line"}));
    EXPECT_EQ(spec.diagnostics[2].message, "layer 1 (text): the `colour` param was removed; use `text_color`.");
    EXPECT_EQ(spec.diagnostics[3].message,
              "layer 0 (line): no `x` or `y` mapping \u2014 the layer will render empty.");
    EXPECT_EQ(spec.diagnostics[3].layer, 0u);
    EXPECT_EQ(spec.diagnostics[4].message,
              "layer 2 (annotate): no `x` or `y` mapping \u2014 the layer will render empty.");
    // The entries stay where they were.
    EXPECT_TRUE(spec.aes.contains(AesKey::custom_name("colour")));
    EXPECT_TRUE(spec.layers[0].params.contains(std::string_view("color")));
}

TEST(PlotParse, EmptyLayerCheckByKind) {
    // Text-like layers may place themselves with x and y parameters.
    EXPECT_TRUE(parse_ok("[[layer]]\nmark = \"text\"\nx = 1\ny = 2\n").diagnostics.empty());
    EXPECT_TRUE(parse_ok("[[layer]]\nmark = \"label\"\ny = 2\n").diagnostics.empty());
    // On a point layer plain numbers are no mappings, so the warning remains.
    EXPECT_EQ(parse_ok("[[layer]]\nmark = \"point\"\nx = 1\ny = 2\n").diagnostics.size(), 1u);

    for (const char* mark : {"survival", "sankey", "chord", "histogram", "candlestick"}) {
        PlotSpec spec = parse_ok(std::string("[[layer]]\nmark = \"") + mark + "\"\n");
        ASSERT_EQ(spec.diagnostics.size(), 1u) << mark;
        EXPECT_EQ(spec.diagnostics[0].mark, std::string(mark_name(*resolve_mark_text(mark))));
    }
    // These kinds are exempt from the check, so a layer with nothing but a mark gives no warning.
    for (const char* mark : {"abline", "hline", "vline", "treemap", "pie", "donut", "geo_region",
                             "geo_points", "geo_choropleth"}) {
        EXPECT_TRUE(parse_ok(std::string("[[layer]]\nmark = \"") + mark + "\"\n").diagnostics.empty()) << mark;
    }
    // A global mapping of either axis serves every layer.
    EXPECT_TRUE(parse_ok("[aes]\ny = \"B1:B9\"\n[[layer]]\nmark = \"sankey\"\n").diagnostics.empty());
    EXPECT_TRUE(parse_ok("[[layer]]\nmark = \"histogram\"\nx = \"A1:A9\"\n").diagnostics.empty());
    PlotSpec spec = parse_ok("[[layer]]\nmark = \"km\"\n[[layer]]\nmark = \"chord\"\n");
    ASSERT_EQ(spec.diagnostics.size(), 2u);
    EXPECT_EQ(spec.diagnostics[1].message, "layer 1 (chord): no `x` or `y` mapping \u2014 the layer will render empty.");
    EXPECT_EQ(spec.diagnostics[0].message,
              "layer 0 (survival): no `x` or `y` mapping \u2014 the layer will render empty.");
}

TEST(PlotParse, MisspelledTopLevelKeys) {
    // subplot is a known name and gives no warning, although its value is a number. The four
    // plurals do, in key order and not as written.
    PlotSpec spec = parse_ok("themes = 1\nsubplots = 1\nscales = 1\nlayers = 1\nsubplot = 1\n");
    ASSERT_EQ(spec.diagnostics.size(), 4u);
    const char* expected[][2] = {{"layers", "layer"}, {"scales", "scale"}, {"subplots", "subplot"}, {"themes", "theme"}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Diagnostic& d = spec.diagnostics[i];
        EXPECT_EQ(d.path, expected[i][0]);
        EXPECT_EQ(d.suggestion, expected[i][1]);
        EXPECT_EQ(d.message, std::string("unknown top-level key `") + expected[i][0] + "` \u2014 did you mean `" +
                                 expected[i][1] + "`?");
        EXPECT_FALSE(d.layer);
        EXPECT_FALSE(d.mark);
    }
    // A misspelled key is reported and otherwise ignored, so layers = 1 does not raise the array
    // error that a scalar under layer does.
    EXPECT_TRUE(spec.layers.empty());
}

TEST(PlotParse, Errors) {
    const std::string syntax = parse_error("[plot\nwidth = 3\n");
    // The library's own description of the same text serves as the expected start, which keeps its
    // wording out of the test. If the parse throws nothing, the failure has to be recorded by
    // hand.
    try {
        (void)toml::parse("[plot\nwidth = 3\n");
        ADD_FAILURE() << "the text should not be TOML";
    } catch (const toml::parse_error& error) {
        EXPECT_THAT(syntax, StartsWith(std::string(error.description())));
    }
    EXPECT_THAT(syntax, HasSubstr("line 1"));
    EXPECT_THAT(parse_error("a = \"unterminated\n"), HasSubstr("line 1"));
    EXPECT_THAT(parse_error("a = 1\na = 2\n"), HasSubstr("line 2"));

    // A single-bracket table is refused just like a scalar, since layers have to come as a list.
    EXPECT_EQ(parse_error("[layer]\nmark = \"point\"\n"), "'layer' must be an array (use [[layer]])");
    EXPECT_EQ(parse_error("layer = \"point\"\n"), "'layer' must be an array (use [[layer]])");
    // An unknown mark fails the document, even with a valid layer before it.
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"point\"\n[[layer]]\nmark = \"nothing\"\n"),
              "unknown layer type: nothing");

    // The root of a document read from elsewhere must be a table.
    toml::value<std::int64_t> number(3);
    // Parsing text gives a table at the root, so a root of another kind has to be built by hand.
    auto read = read_plot_tree(number);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.message(), "document must be a TOML table");
    toml::array array;
    EXPECT_EQ(read_plot_tree(array).message(), "document must be a TOML table");
}

TEST(PlotParse, AWholeDocument) {
    PlotSpec spec = parse_ok(R"(
theme = "vantor_light"
[plot]
title = "Height by weight"
x = "Data!A2:A200"
[[layer]]
mark = "geom_point"
y = "Data!B2:B200"
fill = "Data!C2:C200"
alpha = 0.6
tooltip = "{x}, {y}"
[[layer]]
mark = "smooth"
y = "Data!B2:B200"
method = "loess"
span = 0.3
stroke = "#333"
[scale.x]
limits = [40, 120]
[scale.fill]
type = "brewer"
palette = "Dark2"
)");
    EXPECT_EQ(spec.title, "Height by weight");
    EXPECT_EQ(spec.theme, "vantor_light");
    EXPECT_EQ(*spec.aes.find(AesKey(AesChannel::X)), range_value("Data!A2:A200"));
    ASSERT_EQ(spec.layers.size(), 2u);
    EXPECT_EQ(spec.layers[0].mark, MarkKind::Points);
    // The plot-wide x is not copied into the layer's own mappings, yet it keeps both layers from
    // being reported as empty. alpha and tooltip do not appear among the mappings either.
    EXPECT_EQ(aes_names(spec.layers[0].aes), (std::vector<std::string>{"fill", "y"}));
    EXPECT_EQ(spec.layers[1].mark, MarkKind::Smooth);
    EXPECT_EQ(std::get<stat::Smooth>(spec.layers[1].stat).loess_span, 0.3);
    ASSERT_EQ(spec.scales.size(), 2u);
    EXPECT_EQ(std::get<scale::FillBrewer>(spec.scales[0]).options.palette, BrewerPalette::Dark2);
    EXPECT_EQ(std::get<scale::XContinuous>(spec.scales[1]).options.limits, NumberPair(40, 120));
    EXPECT_TRUE(spec.diagnostics.empty());
}

}  // namespace
}  // namespace plotdsl
