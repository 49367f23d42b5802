// The builder form over a plot document, and the range texts the editor
// and chart insertion write.
#include <gtest/gtest.h>

#include "plotdsl/model/figure_spec.h"

#include "plotdsl/model/range_text.h"
#include "plotdsl/parse/plot_fields.h"
#include "plotdsl/parse/plot_state.h"
#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {
namespace {

TEST(RangeText, SheetPrefixOnlyWithTwoTabsOrQuotedName) {
    struct Case {
        std::optional<std::string_view> sheet;
        std::size_t count;
        const char* expected;
    } cases[] = {
        {"Sheet1", 1, "B2:B10"},
        {"Sheet1", 2, "Sheet1!B2:B10"},
        {"My Data", 1, "'My Data'!B2:B10"},
        {"Bob's", 3, "'Bob\\'s'!B2:B10"},
        {std::nullopt, 5, "B2:B10"},
        {"", 5, "B2:B10"},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_range_ref(1, 1, 9, 1, c.sheet, c.count), c.expected);
    EXPECT_EQ(column_range_ref(1, 1, "S", 2), "S!B:B");
    EXPECT_EQ(format_range_reference(9, 2, 0, 0, std::nullopt, 1), "A1:C10");
}

TEST(RangeText, CellRangesOrderTheirCorners) {
    struct Case {
        const char* name;
        std::uint64_t row0, col0, row1, col1;
    } cases[] = {
        {"in order", 0, 0, 9, 3},
        {"both reversed", 9, 3, 0, 0},
        {"rows reversed", 9, 0, 0, 3},
        {"columns reversed", 0, 3, 9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell_range_ref(c.row0, c.col0, c.row1, c.col1, std::nullopt, 1), "A1:D10") << c.name;
        EXPECT_EQ(cell_range_ref(c.row0, c.col0, c.row1, c.col1, "S", 2), "S!A1:D10") << c.name;
        EXPECT_EQ(format_range_reference(c.row0, c.col0, c.row1, c.col1, std::nullopt, 1), "A1:D10") << c.name;
    }
}

TEST(RangeText, SelectionsAndParsedReferences) {
    EXPECT_EQ(format_range_reference(1, 1, 1, 1, "Sheet1", 1), "B2:B2");
    EXPECT_EQ(format_range_reference(0, 0, 4, 1, "Sheet1", 1), "A1:B5");
    EXPECT_EQ(format_range_reference(0, 0, 4, 1, "Sheet1", 2), "Sheet1!A1:B5");
    EXPECT_EQ(format_range_reference(9, 3, 0, 0, std::nullopt, 1), "A1:D10");
    EXPECT_EQ(column_range_ref(3, 1, std::nullopt, 1), "B:D");
    EXPECT_EQ(column_range_ref(0, 2, "Q1", 2), "Q1!A:C");
    DataRef columns;
    columns.sheet = "Q1";
    columns.start_col = 0;
    columns.end_col = 2;
    EXPECT_EQ(data_ref_text(columns), "Q1!A:C");
    for (const char* sheet : {"my data", "O'Neil"}) {
        const std::string text = format_range_reference(0, 0, 4, 1, sheet, 1);
        EXPECT_EQ(text, std::string(sheet) == "my data" ? "'my data'!A1:B5" : "'O\\'Neil'!A1:B5");
        const std::optional<DataRef> ref = parse_sheet_range(text);
        ASSERT_TRUE(ref) << text;
        EXPECT_EQ(ref->sheet, sheet);
        EXPECT_EQ(data_ref_text(*ref), text);
    }
}

TEST(RangeText, WrittenRangesReadBack) {
    for (const char* text : {"B2:B10", "Sheet1!B2:B10", "'My Data'!A:C", "'Bob\\'s'!AA3:AB4"}) {
        auto ref = parse_sheet_range(text);
        ASSERT_TRUE(ref) << text;
        EXPECT_EQ(data_ref_text(*ref), text);
    }
}

TEST(PlotState, ReadsMappingsAndLabels) {
    const PlotState state = PlotState::from_toml(
        "[plot]\ntitle = \"T\"\ny_label = \"Revenue\"\n\n[[layer]]\nmark = \"points\"\nx = \"B2:B10\"\n"
        "aes = { y = \"C2:C10\", fill = \"red\" }\nsize = 3\n");
    EXPECT_TRUE(state.errors.empty());
    ASSERT_EQ(state.layers.size(), 3u);
    EXPECT_EQ(state.layers[0].mark, "points");
    EXPECT_EQ(builder_field_value(state, 0, "aes.x"), "B2:B10");
    EXPECT_EQ(builder_field_value(state, 0, "aes.y"), "C2:C10");
    EXPECT_EQ(builder_field_value(state, 0, "aes.fill"), "red");
    EXPECT_EQ(builder_field_value(state, 0, "params.size"), "3");
    EXPECT_EQ(builder_field_value(state, PLOT_TARGET, "appearance.y_label"), "Revenue");
    EXPECT_FALSE(state.x_label);
}

TEST(PlotState, ParseFailureGivesEmptyStateAndNote) {
    const PlotState state = PlotState::from_toml("[[layer]]\nmark = \"nope\"\n");
    ASSERT_EQ(state.errors.size(), 1u);
    EXPECT_EQ(state.errors[0].rfind("parse error: ", 0), 0u) << state.errors[0];
    EXPECT_TRUE(state.layers.empty());
    EXPECT_FALSE(state.theme);
    const PlotState broken = PlotState::from_toml("[plot\n");
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_EQ(broken.errors[0].rfind("parse error: ", 0), 0u);
}

TEST(PlotState, WritingBackKeepsWhatTheFormDoesNotHold) {
    PlotState state = PlotState::from_toml(
        "[plot]\ntitle = \"Sales\"\nwidth = 640\n\n[[layer]]\nmark = \"points\"\nx = \"B2:B10\"\n"
        "aes = { y = \"C2:C10\" }\nsize = 3\n");
    set_builder_field(state, 0, "aes.y", "D2:D10");
    set_builder_field(state, 0, "aes.fill", "E2:E10");
    set_builder_field(state, PLOT_TARGET, "appearance.x_label", "{Sheet 1!B1}");
    const PlotState before = state;
    set_builder_field(state, 4, "aes.x", "A1:A2");
    EXPECT_EQ(state, before);
    const std::string text = plot_to_toml(state);
    auto spec = plot_parse(text);
    ASSERT_TRUE(spec.ok()) << text;
    const PlotState again = PlotState::from_toml(text);
    EXPECT_EQ(builder_field_value(again, 0, "aes.y"), "D2:D10") << text;
    EXPECT_EQ(builder_field_value(again, 0, "aes.fill"), "E2:E10");
    EXPECT_EQ(builder_field_value(again, 0, "aes.x"), "B2:B10");
    EXPECT_EQ(again.x_label, "{Sheet 1!B1}");
    EXPECT_NE(text.find("title = \"Sales\""), std::string::npos) << text;
    EXPECT_NE(text.find("size = 3"), std::string::npos) << text;
}

TEST(PlotState, EmptyPlotWritesAPlotTable) {
    const PlotState state = PlotState::from_toml("[plot]\n");
    EXPECT_TRUE(state.errors.empty());
    const std::string text = plot_to_toml(state);
    EXPECT_TRUE(plot_parse(text).ok()) << text;
}


// A parsed plot as far as the form keeps it: layers carry the plot-wide
// mappings they inherit, and plain x and y scales without settings (the
// form's empty axis cards) count as absent.
PlotSpec kept(PlotSpec spec) {
    spec.diagnostics.clear();
    for (LayerSpec& layer : spec.layers) {
        AesMap merged;
        for (const auto& [key, value] : spec.aes)
            if (!layer.aes.contains(key)) merged.insert(key, value);
        for (const auto& [key, value] : layer.aes) merged.insert(key, value);
        layer.aes = std::move(merged);
    }
    std::erase_if(spec.scales, [](const ScaleSpec& scale) {
        if (auto* x = std::get_if<scale::XContinuous>(&scale)) return x->options == AxisOptions{};
        if (auto* y = std::get_if<scale::YContinuous>(&scale)) return y->options == AxisOptions{};
        return false;
    });
    return spec;
}

TEST(PlotToToml, RoundTripsParseToTheSamePlot) {
    const char* documents[] = {
        // A single plot with every plot-table field, a hidden header layer,
        // its stat and position, and both scales.
        "[plot]\ntitle = \"Sales\"\nsubtitle = \"2024\"\nwidth = 800\nheight = 500\nx_label = \"Month\"\n"
        "y_label = \"Revenue\"\nx = \"A2:A13\"\nlegend = \"bottom\"\n\n"
        "[[layer]]\nmark = \"bars\"\ny = \"B2:B13\"\nfill = \"#336699\"\nwidth = 0.5\nstat = \"count\"\n"
        "position = \"dodge\"\nhide = true\nheader = true\n\n"
        "[scale.x]\ntype = \"log10\"\n\n[scale.y]\nmin = 0\nmax = 100.5\nn_breaks = 4\nlabels_format = \",.0f\"\n",
        // Aliases of marks come back as the same kinds.
        "[[layer]]\nmark = \"point\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[[layer]]\nmark = \"geom_line\"\nx = \"A1:A5\"\n"
        "y = \"C1:C5\"\n\n[[layer]]\nmark = \"donut\"\nvalue = \"D1:D5\"\nlabel = \"E1:E5\"\n",
        // Hover settings and a tooltip.
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\nhover_color = \"#ff0000\"\nhover_fill = \"#00ff00\"\n"
        "hover_size = 7.5\nhover_opacity = 0.25\nhover_stroke_width = 2\ntooltip = \"{x}: {y}\"\n",
        // Secondary axes.
        "[[layer]]\nmark = \"line\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[[layer]]\nmark = \"line\"\nx = \"A1:A5\"\n"
        "y = \"C1:C5\"\ny_axis = 2\n\n[scale.y2]\nlabel = \"Cost\"\nposition = \"left\"\ncolor = \"#aa0000\"\nmin = -5\n"
        "max = 50\nn_breaks = 6\nlabels_format = \"$,.0f\"\n\n[scale.y3]\nhide = true\n",
        // A geo plot with a dark theme.
        "coord_geo = { region = \"country:USA\", projection = \"albers\" }\ntheme = \"vantor_dark\"\n\n"
        "[[layer]]\nmark = \"geo_choropleth\"\nfeature_id = \"'My data'!A2:A51\"\nvalue = \"'O\\\\'Neil'!B2:B51\"\n"
        "agg = \"mean\"\n",
        // Settings the form has no fields for: plot-table keys, facets,
        // colour scales, a flipped coordinate system.
        "facet = { vars = [\"region\"], ncol = 2 }\n\n[plot]\ntitle = \"T\"\nbackground = \"#fafafa\"\n"
        "font_family = \"serif\"\ntitle_align = \"center\"\ny_label = { text = \"Cost\", font_size = 14, rotation = 30 }\n\n[coord_flip]\nxlim = [0, 5]\n\n"
        "[[layer]]\nmark = \"bars\"\nx = \"A1:A5\"\ny = \"B1:B5\"\nfill = \"C1:C5\"\n\n"
        "[scale.fill]\ntype = \"manual\"\npalette = [\"#ff0000\", \"#00ff00\"]\n",
        // A theme table with its own settings.
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n"
        "[theme]\nbase = \"vantor_dark\"\ntext_color = \"#eeeeee\"\ngrid_width = 0.5\n",
        "[theme]\ntext_color = \"#333333\"\n",
        // List parameters.
        "[[layer]]\nmark = \"bump\"\nx = \"A1:A5\"\ny = \"B1:B5\"\nstroke = \"C1:C5\"\nvalues = [\"a\", 2, true]\n"
        "labels = [\"say \\\"hi\\\"\", \"x\"]\n"
        "palette = \"#ff0000, #00ff00\"\n",
        // Numbers in a list that TOML cannot take as written in full: whole
        // values beyond a 64-bit integer and the infinities.
        "[[layer]]\nmark = \"hline\"\nyintercept = [1.5, 2e19, -3e25, 1e300]\n\n"
        "[[layer]]\nmark = \"vline\"\nxintercept = [-inf, 0, inf]\n",
    };
    for (const char* text : documents) {
        auto original = plot_parse(text);
        ASSERT_TRUE(original.ok()) << text;
        const std::string written = plot_to_toml(PlotState::from_toml(text));
        auto again = plot_parse(written);
        ASSERT_TRUE(again.ok()) << written << again.message();
        EXPECT_EQ(kept(*again), kept(*original)) << text << "\n---\n" << written;
    }
}

TEST(PlotToToml, FormEditsKeepEveryAxisSetting) {
    // Each text is read into the form and written back twice, as two form
    // edits in a row do; the plot must read the same every time.
    const char* documents[] = {
        // A date axis reads its domain from `limits` only.
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n"
        "[scale.x]\ntype = \"date\"\nlimits = [19700, 19850]\nbreaks_by = \"month\"\nlabels_rotation = 30\n"
        "n_breaks = 4\nlabels_format = \"%b %Y\"\n",
        "[[layer]]\nmark = \"line\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[scale.y]\ntype = \"date\"\nbreaks_by = \"week\"\n",
        // A continuous axis's step and label rotation.
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n"
        "[scale.x]\nbreaks_by = 0.25\nlabels_rotation = -45\n\n[scale.y]\nmin = 0\nmax = 10\nbreaks_by = 2.5\n",
        // The old sections read into the same settings.
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[scale_x_continuous]\nbreaks_by = 5\n\n"
        "[scale_y_date]\nbreaks_by = \"year\"\nlimits = [0, 3650]\n",
        // A discrete axis's category order and rotation.
        "[[layer]]\nmark = \"bars\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n"
        "[scale.x]\ntype = \"discrete\"\nlimits = [\"c\", \"say \\\"a\\\"\", \"b\"]\nlabels_rotation = 12.5\n",
        // A secondary axis's step and label rotation.
        "[[layer]]\nmark = \"line\"\nx = \"A1:A5\"\ny = \"B1:B5\"\ny_axis = 2\n\n"
        "[scale.y2]\nlabel = \"Cost\"\nbreaks_by = 2.5\nlabels_rotation = -30\nmin = 0\n",
    };
    for (const char* text : documents) {
        auto original = plot_parse(text);
        ASSERT_TRUE(original.ok()) << text;
        const std::string once = plot_to_toml(PlotState::from_toml(text));
        const std::string twice = plot_to_toml(PlotState::from_toml(once));
        for (const std::string& written : {once, twice}) {
            auto again = plot_parse(written);
            ASSERT_TRUE(again.ok()) << written << again.message();
            EXPECT_EQ(kept(*again).scales, kept(*original).scales) << text << "\n---\n" << written;
            EXPECT_EQ(again->extra_y_axes, original->extra_y_axes) << text << "\n---\n" << written;
        }
    }
}

TEST(PlotToToml, FormEditsKeepAPanelsSecondaryAxes) {
    // The form has cards for a panel's x and y scales only; its y2 and y3
    // tables, with a layer drawn against y2, must survive two edits.
    const char* text =
        "[[subplot]]\ntitle = \"A\"\n[subplot.scale.x]\nmin = 0\n"
        "[subplot.scale.y2]\nlabel = \"Cost\"\nmin = 0\nbreaks_by = 5\n[subplot.scale.y3]\nhide = true\n"
        "[[subplot.layer]]\nmark = \"line\"\nx = \"A1:A5\"\ny = \"B1:B5\"\ny_axis = 2\n\n"
        "[[subplot]]\n[[subplot.layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"C1:C5\"\n";
    auto original = figure_parse(text);
    ASSERT_TRUE(original.ok());
    ASSERT_EQ(original->subplots.size(), 2u);
    ASSERT_EQ(original->subplots[0].extra_y_axes.size(), 2u);
    const std::string once = plot_to_toml(PlotState::from_toml(text));
    const std::string twice = plot_to_toml(PlotState::from_toml(once));
    for (const std::string& written : {once, twice}) {
        auto again = figure_parse(written);
        ASSERT_TRUE(again.ok()) << written << again.message();
        ASSERT_EQ(again->subplots.size(), 2u) << written;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(again->subplots[i].extra_y_axes, original->subplots[i].extra_y_axes) << written;
            EXPECT_EQ(kept(again->subplots[i]), kept(original->subplots[i])) << written;
        }
    }
}

// Texts that read like numbers, truths or lists stay texts through a form
// edit of another field: an annotation's label "007" came back as the
// number 7, and "1.50" as 1.5. A value the form sets is a form value again.
TEST(PlotToToml, TextsThatReadLikeOtherValuesStayTexts) {
    const auto texts_of = [](const PlotSpec& spec) {
        std::vector<std::string> out;
        for (const LayerSpec& layer : spec.layers)
            for (const char* key : {"label", "family", "note"})
                if (const PlotValue* v = layer.param(key)) out.push_back(v->text() ? *v->text() : "(not a text)");
        return out;
    };
    PlotState state = PlotState::from_toml(
        "[[layer]]\nmark = \"annotate\"\nx = 1\ny = 2\nlabel = \"007\"\n\n"
        "[[layer]]\nmark = \"text\"\nx = \"A1:A3\"\ny = \"B1:B3\"\nlabel = \"1.50\"\nfamily = \"true\"\n"
        "note = \"[1, 2]\"\nsize = 4\n");
    set_builder_field(state, 1, "params.size", "5");
    auto written = plot_parse(plot_to_toml(state));
    ASSERT_TRUE(written.ok()) << plot_to_toml(state);
    EXPECT_EQ(texts_of(*written), (std::vector<std::string>{"007", "1.50", "true", "[1, 2]"})) << plot_to_toml(state);
    const PlotValue* size = written->layers.at(1).param("size");
    ASSERT_TRUE(size && size->number());
    EXPECT_EQ(*size->number(), 5.0);
    // Typed into the form, a label is still its text: as a number the
    // annotation would show nothing. Other parameters are form values.
    for (const char* typed : {"008", "2024", "true", "-0.5", "Peak"}) {
        SCOPED_TRACE(typed);
        set_builder_field(state, 0, "params.label", typed);
        set_builder_field(state, 1, "params.label", typed);
        written = plot_parse(plot_to_toml(state));
        ASSERT_TRUE(written.ok()) << plot_to_toml(state);
        for (size_t layer : {0u, 1u}) {
            const PlotValue* label = written->layers.at(layer).param("label");
            ASSERT_TRUE(label && label->text()) << plot_to_toml(state);
            EXPECT_EQ(*label->text(), typed);
        }
    }
    set_builder_field(state, 1, "params.family", "12");
    written = plot_parse(plot_to_toml(state));
    ASSERT_TRUE(written.ok());
    const PlotValue* family = written->layers.at(1).param("family");
    ASSERT_TRUE(family && family->number());
    EXPECT_EQ(*family->number(), 12.0);

    // The same in a figure panel.
    PlotState figure = PlotState::from_toml(
        "[[subplot]]\n[[subplot.layer]]\nmark = \"annotate\"\nx = 1\ny = 2\nlabel = \"-0.5\"\nsize = 4\n\n"
        "[[subplot]]\n[[subplot.layer]]\nmark = \"points\"\nx = \"A2:A4\"\ny = \"B2:B4\"\n");
    set_builder_field(figure, subplot_layer_target(0, 0), "params.size", "5");
    auto panels = figure_parse(plot_to_toml(figure));
    ASSERT_TRUE(panels.ok()) << plot_to_toml(figure);
    ASSERT_EQ(panels->subplots.size(), 2u);
    EXPECT_EQ(texts_of(panels->subplots[0]), (std::vector<std::string>{"-0.5"})) << plot_to_toml(figure);
    set_builder_field(figure, subplot_layer_target(0, 0), "params.label", "1.50");
    panels = figure_parse(plot_to_toml(figure));
    ASSERT_TRUE(panels.ok()) << plot_to_toml(figure);
    EXPECT_EQ(texts_of(panels->subplots[0]), (std::vector<std::string>{"1.50"})) << plot_to_toml(figure);
}

TEST(PlotToToml, AParameterNamedLikeAMappingKeepsBoth) {
    // A fill colour beside a fill mapping, and text positions beside x and
    // y mappings: written as flat keys both would be one key twice, which
    // no TOML reader takes.
    const char* documents[] = {
        "[[layer]]\nmark = \"bars\"\nfill = \"#ff0000\"\naes = { x = \"A2:A4\", y = \"B2:B4\", fill = \"C2:C4\" }\n"
        "tooltip = \"{x}\"\nhover_color = \"#00ff00\"\n",
        "[[layer]]\nmark = \"text\"\nx = 2\ny = 5\nlabel = \"hi\"\n[layer.aes]\nx = \"A2:A4\"\ny = \"B2:B4\"\n",
        "[[layer]]\nmark = \"points\"\nx = \"A2:A4\"\ny = \"B2:B4\"\n[layer.params]\ntooltip = \"p\"\nstat = \"s\"\n",
    };
    for (const char* text : documents) {
        auto original = plot_parse(text);
        ASSERT_TRUE(original.ok()) << text;
        const std::string written = plot_to_toml(PlotState::from_toml(text));
        auto again = plot_parse(written);
        ASSERT_TRUE(again.ok()) << written << again.message();
        EXPECT_EQ(kept(*again), kept(*original)) << text << "\n---\n" << written;
    }
    // The same in a figure panel.
    const char* figure =
        "[[subplot]]\n[[subplot.layer]]\nmark = \"bars\"\nfill = \"#ff0000\"\n"
        "aes = { x = \"A2:A4\", y = \"B2:B4\", fill = \"C2:C4\" }\n\n"
        "[[subplot]]\n[[subplot.layer]]\nmark = \"points\"\nx = \"A2:A4\"\ny = \"B2:B4\"\n";
    auto original = figure_parse(figure);
    ASSERT_TRUE(original.ok());
    const std::string written = plot_to_toml(PlotState::from_toml(figure));
    auto again = figure_parse(written);
    ASSERT_TRUE(again.ok()) << written << again.message();
    ASSERT_EQ(again->subplots.size(), 2u) << written;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(kept(again->subplots[i]), kept(original->subplots[i])) << written;
}

TEST(PlotToToml, FigureRoundTripKeepsLayoutAndPanels) {
    const char* text =
        "[layout]\nncol = 2\nnrow = 1\ngap_x = 12.5\ngap_y = 8\nshared_x = true\n\n"
        "[[subplot]]\ntitle = \"Left\"\nx_label = \"X\"\n[subplot.scale.x]\nmin = 0\nmax = 10\n"
        "[[subplot.layer]]\nmark = \"line\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n"
        "[[subplot]]\ntitle = \"Right\"\n[[subplot.layer]]\nmark = \"points\"\nx = \"C1:C5\"\ny = \"D1:D5\"\nsize = 2\n"
        "stat = \"count\"\nposition = \"jitter\"\ntooltip = \"{y}\"\nhover_size = 9\n"
        "[subplot.coord_flip]\nxlim = [0, 3]\n[subplot.scale.fill]\ntype = \"manual\"\npalette = [\"#ff0000\"]\n"
        "[[subplot]]\nbackground = \"#f0f0f0\"\nlegend = \"top\"\n[subplot.coord_geo]\nregion = \"world\"\n";
    auto original = figure_parse(text);
    ASSERT_TRUE(original.ok());
    const PlotState state = PlotState::from_toml(text);
    ASSERT_EQ(state.subplots.size(), 3u);
    const std::string written = plot_to_toml(state);
    auto again = figure_parse(written);
    ASSERT_TRUE(again.ok()) << written;
    EXPECT_EQ(again->layout, original->layout) << written;
    ASSERT_EQ(again->subplots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(kept(again->subplots[i]), kept(original->subplots[i])) << written;
}

PlotState example_state() {
    PlotState state;
    state.title = "Sales";
    state.width = 800;
    LayerState points;
    points.mark = "points";
    points.aes = {{"x", "A1:A100"}, {"y", "B1:B100"}};
    points.params = {{"size", "4"}, {"fill", "#e41a1c"}};
    LayerState sx, sy;
    sx.mark = "scale_x";
    sy.mark = "scale_y";
    state.layers = {points, sx, sy};
    state.theme = "theme_gray";
    return state;
}

TEST(PlotToToml, GoldenTexts) {
    EXPECT_EQ(plot_to_toml(example_state()),
              "[plot]\ntitle = \"Sales\"\nwidth = 800\n\n[[layer]]\nmark = \"points\"\nx = \"A1:A100\"\n"
              "y = \"B1:B100\"\nsize = 4\nfill = \"#e41a1c\"\n\n[scale.x]\n\n[scale.y]\n\n");
    EXPECT_EQ(plot_to_toml(PlotState{}), "");
    PlotState legend;
    legend.legend = "auto";
    EXPECT_EQ(plot_to_toml(legend), "[plot]\n\n");
    PlotState global;
    global.global_x = "";
    EXPECT_EQ(plot_to_toml(global), "[plot]\n\n");
    PlotState quote;
    quote.title = "\"\\";
    EXPECT_EQ(plot_to_toml(quote), "[plot]\ntitle = \"\\\"\\\\\"\n\n");
    // A pasted line break stays a readable text.
    PlotState broken;
    broken.title = "Q1\nQ2\t\x01";
    EXPECT_EQ(plot_to_toml(broken), "[plot]\ntitle = \"Q1\\nQ2\\t\\u0001\"\n\n");
    auto spec = plot_parse(plot_to_toml(broken));
    ASSERT_TRUE(spec.ok());
    EXPECT_EQ(spec->title, "Q1\nQ2\t\x01");
    // The theme the reader gives a plot without one is not pinned; another
    // one is written as the theme key.
    PlotState themed;
    themed.theme = "vantor_light";
    EXPECT_EQ(plot_to_toml(themed), "");
    themed.theme = "my theme";
    EXPECT_EQ(plot_to_toml(themed), "theme = \"my theme\"\n\n");
    EXPECT_EQ(plot_parse(plot_to_toml(themed))->theme, "my theme");
}

TEST(PlotToToml, TomlValues) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1e3", "1e3"}, {"-0.5", "-0.5"}, {"4", "4"}, {"inf", "inf"},
        // Numbers the decimal reader takes but TOML does not are rewritten.
        {".5", "0.5"}, {"NaN", "nan"}, {"-Infinity", "-inf"}, {"1.", "1"}, {"007", "7"},
        {"1000000000000000000000", "1e+21"},
        // Beyond the double range the decimal reader reads infinity, which
        // TOML takes only as a word; below it, zero, which TOML reads too.
        {"1e400", "inf"}, {"-1.5E+999", "-inf"}, {"1e-400", "1e-400"},
        {"1_000", "\"1_000\""}, {" [1, 2] ", "[1, 2]"}, {"True", "\"True\""}, {"true", "true"},
        {"", "\"\""}, {"a\"b", "\"a\\\"b\""}, {"[red, blue]", "\"[red, blue]\""}, {"[\"a\", [1]]", "[\"a\", [1]]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toml_value(c.in), c.out) << c.in;
        EXPECT_TRUE(plot_parse(std::string("[[layer]]\nmark = \"points\"\nv = ") + toml_value(c.in) + "\n").ok()) << c.in;
    }
}

TEST(PlotToToml, LayerEdgeCases) {
    auto layer_text = [](LayerState layer) {
        PlotState state;
        state.layers = {std::move(layer)};
        return plot_to_toml(state);
    };
    LayerState pie;
    pie.mark = "pie";
    pie.aes = {{"x", "A1:A5"}, {"value", "B1:B5"}};
    EXPECT_EQ(layer_text(pie), "[[layer]]\nmark = \"pie\"\nvalue = \"B1:B5\"\n\n");
    LayerState unknown;
    unknown.mark = "mystery";
    unknown.aes = {{"x", "A1:A5"}, {"y", "B1:B5"}};
    EXPECT_EQ(layer_text(unknown), "[[layer]]\nmark = \"mystery\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n");
    LayerState swarm;
    swarm.mark = "beeswarm";
    swarm.header = true;
    EXPECT_EQ(layer_text(swarm), "[[layer]]\nmark = \"beeswarm\"\n\n");
    swarm.header = false;
    EXPECT_EQ(layer_text(swarm), "[[layer]]\nmark = \"beeswarm\"\nheader = false\n\n");
    LayerState raw;
    raw.mark = "line";
    raw.y_axis = 2;
    raw.visible = false;
    raw.params = {{"size", ""}};
    raw.extras = {{"hover_color", ""}};
    raw.raw = {{"stat", "\"count\""}, {"_note", "x"}};
    EXPECT_EQ(layer_text(raw),
              "[[layer]]\nmark = \"line\"\nhide = true\ny_axis = 2\nhover_color = \"\"\nstat = \"count\"\n\n");

    PlotState axes;
    AxisState right, left;
    right.axis = 2;
    left.axis = 3;
    left.position = "left";
    left.min = "";
    left.max = "5";
    axes.y_axes = {right, left};
    EXPECT_EQ(plot_to_toml(axes), "[scale.y2]\n\n[scale.y3]\nposition = \"left\"\nmax = 5\n\n");

    // A name that is no bare key is written quoted, so it stays one key.
    LayerState dotted;
    dotted.mark = "points";
    dotted.params = {{"palette", "region"}, {"palette.cat", "x"}, {"my key", "1"}};
    EXPECT_EQ(layer_text(dotted),
              "[[layer]]\nmark = \"points\"\npalette = \"region\"\n\"palette.cat\" = \"x\"\n\"my key\" = 1\n\n");
    EXPECT_TRUE(plot_parse(layer_text(dotted)).ok());

    PlotState panels;
    SubplotState panel;
    LayerState panel_layer;
    panel_layer.mark = "points";
    panel_layer.params = {{"size", ""}};
    panel.layers = {panel_layer};
    panels.subplots = {panel};
    EXPECT_EQ(plot_to_toml(panels), "[[subplot]]\n[[subplot.layer]]\nmark = \"points\"\nsize = \"\"\n\n");
    panels.layout = PlotLayout{2, std::nullopt, 10.0f, 12.5f, true, false};
    EXPECT_EQ(plot_to_toml(panels).rfind("[layout]\nncol = 2\ngap_x = 10\ngap_y = 12.5\nshared_x = true\n\n[[subplot]]\n", 0), 0u)
        << plot_to_toml(panels);
}

TEST(PlotStateFromToml, EdgeCases) {
    EXPECT_EQ(PlotState::from_toml("[plot]\nwidth = 600.5\nheight = 400\n").width, 600u);
    EXPECT_FALSE(PlotState::from_toml("[plot]\nwidth = 600.5\nheight = 400\n").height);
    EXPECT_EQ(PlotState::from_toml("").theme, "vantor_light");

    auto marks = [](const PlotState& state) {
        std::vector<std::string> out;
        for (const LayerState& l : state.layers) out.push_back(l.mark);
        return out;
    };
    const PlotState one = PlotState::from_toml("[[layer]]\nmark = \"points\"\nx = \"A1:A3\"\ny = \"B1:B3\"\n");
    EXPECT_EQ(marks(one), (std::vector<std::string>{"points", "scale_x", "scale_y"}));
    EXPECT_TRUE(one.layers[1].params.empty());
    EXPECT_TRUE(PlotState::from_toml("[plot]\ntitle = \"T\"\n").layers.empty());
    EXPECT_EQ(marks(PlotState::from_toml("[scale.x]\nmin = 1\n")), (std::vector<std::string>{"scale_x"}));

    const PlotState column = PlotState::from_toml(
        "[aes]\nx = \"Month\"\n\n[[layer]]\nmark = \"points\"\ny = \"B1:B3\"\n\n[[layer]]\nmark = \"line\"\nx = \"C1:C3\"\n");
    EXPECT_FALSE(column.global_x);
    EXPECT_EQ(builder_field_value(column, 0, "aes.x"), "Month");
    EXPECT_EQ(builder_field_value(column, 1, "aes.x"), "C1:C3");

    const PlotState list = PlotState::from_toml("[[layer]]\nmark = \"points\"\nv = [\"a\\\"b\", 2, true, [1]]\n");
    EXPECT_EQ(builder_field_value(list, 0, "params.v"), "[\"a\\\"b\", 2, true, []]");

    const char* figure =
        "# [[subplot]]\n[[subplot]]\n[subplot.scale.y]\nmin = 0\nmax = 3\n[[subplot.layer]]\nmark = \"line\"\nx = \"A1:A3\"\n"
        "y = \"B1:B3\"\n\n[[subplot]]\n";
    PlotState two = PlotState::from_toml(figure);
    ASSERT_EQ(two.subplots.size(), 2u);
    ASSERT_TRUE(two.layout);
    EXPECT_EQ(two.layout->ncol, 1u);
    ASSERT_EQ(two.subplots[0].layers.size(), 2u);
    EXPECT_EQ(two.subplots[0].layers[0].params,
              (std::vector<PlotMapping>{{"type", "continuous"}, {"min", "0"}, {"max", "3"}}));
    // Only the text "[[subplot]]" matters, even inside a comment.
    EXPECT_TRUE(PlotState::from_toml("# [[subplot]]\n").layout);
    const PlotState before = two;
    collapse_single_subplot(two);
    EXPECT_EQ(two, before);
    two.subplots.pop_back();
    two.subplots[0].title = "Only";
    two.title = "Old";
    two.subtitle = "Kept";
    collapse_single_subplot(two);
    EXPECT_TRUE(two.subplots.empty());
    EXPECT_FALSE(two.layout);
    EXPECT_EQ(two.title, "Only");
    EXPECT_EQ(two.subtitle, "Kept");
    EXPECT_EQ(marks(two), (std::vector<std::string>{"scale_y", "line"}));
}

TEST(PlotStateFromToml, TwoTablesOfOneAxisBecomeOneCard) {
    // Two tables of one axis become one card, so the text written back
    // holds the axis once.
    const PlotState state = PlotState::from_toml("x_axis = { n_breaks = 3 }\n\n[scale.x]\nmin = 1\nmax = 2\n");
    ASSERT_EQ(state.layers.size(), 1u);
    const std::string text = plot_to_toml(state);
    EXPECT_TRUE(plot_parse(text).ok()) << text;
    EXPECT_EQ(text, "[scale.x]\nmin = 1\nmax = 2\nn_breaks = 3\n\n");
}

// Numbers whose plain decimal text the TOML reader does not take stay
// numbers through form edits: 1e-130 written out in full is more than 128
// characters, which made the whole plot text unreadable after any edit
// (or, inside a list, turned the list into a text), and a whole date limit
// beyond the 64-bit integers turned the limits into a text that was then
// dropped. The values must come back exactly as the document wrote them.
TEST(PlotToToml, FormEditsKeepNumbersTooLongToWriteInFull) {
    const char* documents[] = {
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[scale.y]\nmin = 1e-130\nmax = 1\n",
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[scale.y]\nmin = -2.5e-200\nmax = 5e-324\n",
        "[[layer]]\nmark = \"hline\"\nyintercept = 1.2345e-150\n",
        "[[layer]]\nmark = \"hline\"\nyintercept = [1e-150, 2, -3.25e-127]\n",
        "[[layer]]\nmark = \"line\"\nx = \"A1:A5\"\ny = \"B1:B5\"\ny_axis = 2\n\n[scale.y2]\nmin = 1e-200\nmax = 0.5\n",
        "[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[scale.x]\ntype = \"date\"\nlimits = [1e19, 2e19]\n",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        auto original = plot_parse(text);
        ASSERT_TRUE(original.ok()) << original.message();
        PlotState state = PlotState::from_toml(text);
        set_builder_field(state, PLOT_TARGET, "appearance.title", "Edited");
        const std::string once = plot_to_toml(state);
        const std::string twice = plot_to_toml(PlotState::from_toml(once));
        for (const std::string& written : {once, twice}) {
            auto again = plot_parse(written);
            ASSERT_TRUE(again.ok()) << written << again.message();
            EXPECT_EQ(again->title, "Edited") << written;
            again->title.reset();
            EXPECT_EQ(kept(*again), kept(*original)) << written;
        }
    }
}

// A plot that names its theme keeps the name through form edits, also when
// it is "vantor_light", the name the form shows for a plot without one:
// dropped, the plot was drawn in the theme of the settings (a dark one,
// say) after the first edit. A plot without a theme gets none.
TEST(PlotToToml, FormEditsKeepANamedLightTheme) {
    const struct {
        const char* document;
        std::optional<std::string> theme;
    } cases[] = {
        {"theme = \"vantor_light\"\n\n[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n", "vantor_light"},
        {"[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[theme]\nbase = \"vantor_light\"\n"
         "text_color = \"#333333\"\n",
         "vantor_light"},
        {"theme = \"vantor_dark\"\n\n[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n", "vantor_dark"},
        {"[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        ASSERT_EQ(plot_parse(c.document)->theme, c.theme);
        PlotState state = PlotState::from_toml(c.document);
        set_builder_field(state, PLOT_TARGET, "appearance.title", "Edited");
        const std::string once = plot_to_toml(state);
        const std::string twice = plot_to_toml(PlotState::from_toml(once));
        for (const std::string& written : {once, twice}) {
            auto again = plot_parse(written);
            ASSERT_TRUE(again.ok()) << written << again.message();
            EXPECT_EQ(again->theme, c.theme) << written;
        }
    }
}

}  // namespace
}  // namespace plotdsl
