// The runtime plot theme as the plot library's style parameters.
#include "configs/plot_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "configs/tests/temp_home.h"
#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"

namespace configs {
namespace {

// Fixture for tests that look at finished SVG text. Its helpers put a theme file into the
// temporary home, resolve it by id, turn it into plot values and draw a small plot, so a check
// covers the whole way from JSON to drawing.
class PlotParams : public testing::TempHome {
protected:
    // A user plot theme file of the light composition with these overrides
    // of its parts (a JSON object's text).
    void write_user_theme(const std::string& id, const std::string& overrides) const {
        // The file's stem is the id that builtin_plot_theme later looks up. The overrides are
        // pasted in unescaped, so they must be complete JSON text; parts they leave out keep the
        // values of the named frame, palette and typography.
        write_file(folder() / "themes" / "plots" / (id + ".json"),
                   R"({"name": "T", "appearance": "light", "frame": "frame_vantor",
                       "palette": "palette_vantor_light", "typography": "type_vantor",
                       "overrides": )" + overrides + "}");
    }
    void write_user_frame(const std::string& id, const std::string& frame_overrides) const {
        write_user_theme(id, R"({"frame": )" + frame_overrides + "}");
    }

    // A 300 x 200 scatter of four points (x 1 to 4, y 2 to 5) drawn with the
    // plot theme of that id, the way the window draws a plot: its panel
    // spans x 50 to 248 and y 52 to 160.
    // `plot_keys` go into its [plot] table, `more_plot_text` after its layer.
    std::string scatter_svg(const std::string& theme_id, const std::string& more_plot_text = "",
                            const std::string& plot_keys = "") const {
        // The custom themes are empty here, so an id resolves to a file written by the test or to
        // a built-in.
        const plotdsl::plot_theme::PlotThemeValues values = plot_theme_values(builtin_plot_theme(theme_id, {}));
        // The header takes row 1, so the data lie in rows 2 to 5. Columns A and B are the base
        // scatter, C holds text for a category axis, and D runs from 1 to 1000 for log scales and
        // second axes.
        const plotdsl::CsvSource cells = plotdsl::CsvSource::parse("x,y,name,w\n1,2,a,1\n2,4,b,10\n3,3,c,100\n4,5,d,1000\n");
        // The order of the pieces matters because a key belongs to the table opened last.
        // plot_keys must come before the layer header to land in [plot], while more_plot_text
        // needs its own table header unless its keys are meant for the layer.
        auto built = plotdsl::build_plot_document(
            "[plot]\nwidth = 300\nheight = 200\n" + plot_keys +
                "[[layer]]\nmark = \"point\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n" + more_plot_text,
            cells, &values);
        // EXPECT rather than ASSERT, since ASSERT can only return from a function without a
        // result. After a failed build the test is already marked failed and goes on with an empty
        // string.
        EXPECT_TRUE(built) << built.message();
        return built ? plotdsl::plot_to_svg(*built) : std::string();
    }
};

// Plain substring search. The rectangle texts passed in end at a closing quote, so a height of 4
// does not also match a height of 40.
bool holds(const std::string& svg, const std::string& part) { return svg.find(part) != std::string::npos; }

// The grid lines of one colour: the left edges of the vertical ones and the
// top edges of the horizontal ones (a vertical line is as tall as the
// panel, 108 px; a horizontal one as wide, 198 px), with their opacity text.
struct GridLines {
    std::vector<int> xs, ys;
    // Holds the value of the last matching rectangle, not one value per line.
    std::string opacity;
};
GridLines grid_lines(const std::string& svg, const std::string& fill) {
    GridLines out;
    // The three attributes must follow each other exactly as the SVG writer puts them. A change of
    // their order or spacing there makes this helper find no lines at all.
    const std::string tail = "fill=\"" + fill + "\" stroke=\"none\" opacity=\"";
    for (size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
        const std::string line = svg.substr(at, svg.find('>', at) - at);
        const size_t o = line.find(tail);
        if (o == std::string::npos) continue;
        // Taken before the size is looked at, so a rectangle of this fill sets the opacity even if
        // it goes into neither list.
        out.opacity = line.substr(o + tail.size(), line.find('"', o + tail.size()) - o - tail.size());
        int x = 0, y = 0, w = 0, h = 0;
        // With %d only whole pixel values match: at x="78.5" the scan reads 78, meets the point
        // where it wants the quote, and returns 1 instead of 4, so the rectangle is skipped.
        if (std::sscanf(line.c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"", &x, &y, &w, &h) != 4) continue;
        // A rectangle at x 78 that is 1 wide and 108 high adds 78 to xs. The sizes follow from the
        // panel of scatter_svg, so changing its width, height or labels means changing these two
        // numbers too.
        if (h == 108) out.xs.push_back(x);
        if (w == 198) out.ys.push_back(y);
    }
    return out;
}

TEST_F(PlotParams, BuiltInThemeGivesTheFrameValuesInPixels) {
    plotdsl::ParamMap params;
    // Set before the theme is added and different from the frame's own length of 4, so the check
    // below can tell a kept value from an overwritten one.
    params.insert("tick_length", plotdsl::PlotValue(7.0));
    add_theme_params(params, builtin_plot_theme("vantor_light", {}));
    // Points to pixels in single precision, the multiplication first.
    EXPECT_EQ(*params.find("axis_text_size"), plotdsl::PlotValue(static_cast<double>(9.0f * 96.0f / 72.0f)));
    // 10 pt gives 960 / 72 = 13.333333 px. That has no exact binary form, so the expected value
    // must also be computed in float and then widened; the same sum in double would differ and the
    // exact comparison would fail.
    EXPECT_EQ(*params.find("axis_title_size"), plotdsl::PlotValue(static_cast<double>(10.0f * 96.0f / 72.0f)));
    EXPECT_EQ(*params.find("axis_line_width"), plotdsl::PlotValue(1.0));
    EXPECT_EQ(*params.find("panel_border_width"), plotdsl::PlotValue(0.0));
    EXPECT_EQ(*params.find("axis_line_x"), plotdsl::PlotValue(true));
    EXPECT_EQ(*params.find("axis_line_y"), plotdsl::PlotValue(true));
    EXPECT_EQ(*params.find("axis_line_x_top"), plotdsl::PlotValue(false));
    EXPECT_EQ(*params.find("axis_line_y_right"), plotdsl::PlotValue(false));
    // The width is handed over although this frame draws no minor lines; whether they are drawn is
    // decided apart from their width.
    EXPECT_EQ(*params.find("grid_minor_width"), plotdsl::PlotValue(0.25));
    EXPECT_EQ(*params.find("tick_direction"), plotdsl::PlotValue("out"));
    EXPECT_EQ(*params.find("tick_length"), plotdsl::PlotValue(7.0));  // given: kept
    EXPECT_EQ(*params.find("background"), plotdsl::PlotValue("#ffffff"));
    EXPECT_EQ(*params.find("font_family"),
              plotdsl::PlotValue("Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif"));
    // The key is left out, not set to an empty value. Axis titles then come out in the general
    // text colour, as the first case of the axis title colour test shows.
    EXPECT_FALSE(params.contains("axis_title_color"));  // the built-in palette has no title colour
    EXPECT_FALSE(params.contains("panel_border"));
    EXPECT_TRUE(logs.empty());
}

// Draws marks on all four sides for each direction and looks for one mark per side. Comparing
// exact rectangles fixes both where a mark begins and how long it is.
TEST_F(PlotParams, TickMarksStandOnTheSideTheFrameDirectionNames) {
    // The first x tick (x = 1) at pixel column 78, the first y tick (y = 2)
    // at pixel row 155; marks are 4 px long and 1 px wide.
    struct Case {
        // The direction is written into the theme file and also forms the theme's id; the other
        // four are the openings of the rectangles expected on each side.
        const char* direction;
        const char *bottom, *top, *left, *right;
    };
    // The bottom edge of the panel is y 160. An outward mark covers 160 to 164, an inward one 156
    // to 160, and a crossing one 158 to 162. On the top edge, y 52, outward means upwards, so that
    // mark begins at 48.
    const Case cases[] = {
        {"out", R"(<rect x="78" y="160" width="1" height="4")", R"(<rect x="78" y="48" width="1" height="4")",
         R"(<rect x="46" y="155" width="4" height="1")", R"(<rect x="248" y="155" width="4" height="1")"},
        {"in", R"(<rect x="78" y="156" width="1" height="4")", R"(<rect x="78" y="52" width="1" height="4")",
         R"(<rect x="50" y="155" width="4" height="1")", R"(<rect x="244" y="155" width="4" height="1")"},
        {"cross", R"(<rect x="78" y="158" width="1" height="4")", R"(<rect x="78" y="50" width="1" height="4")",
         R"(<rect x="48" y="155" width="4" height="1")", R"(<rect x="246" y="155" width="4" height="1")"},
    };
    for (const Case& c : cases) {
        const std::string id = std::string("ticks_") + c.direction;
        // The quotes around the direction are split over the raw strings: the first ends with the
        // opening quote of the JSON value and the last begins with its closing quote.
        write_user_frame(id, std::string(R"({"ticks": {"x": true, "y": true, "x_top": true, "y_right": true,
                                                       "direction": ")") + c.direction + R"("}})");
        const std::string svg = scatter_svg(id);
        EXPECT_TRUE(holds(svg, c.bottom)) << c.direction << "\n" << svg;
        EXPECT_TRUE(holds(svg, c.top)) << c.direction;
        EXPECT_TRUE(holds(svg, c.left)) << c.direction;
        EXPECT_TRUE(holds(svg, c.right)) << c.direction;
    }
    EXPECT_TRUE(logs.empty());
}

// Switches the frame's axes on and off and checks the bottom and top lines, both for being there
// and for being absent. The left line is on in each case and is not looked at.
TEST_F(PlotParams, AxisLinesAreTheOnesTheFrameSwitchesOn) {
    // The bottom line lies along y 160, the top one along y 52, both 198 px
    // wide in the axis colour.
    const std::string bottom = R"(<rect x="50" y="160" width="198" height="1" fill="#1a1a1a")";
    const std::string top = R"(<rect x="50" y="52" width="198" height="1" fill="#1a1a1a")";
    struct Case {
        const char* axes;
        bool bottom, top;
    };
    // Keys a case does not name keep the value of the base frame, where x_top is off. That is why
    // the first two cases expect no top line without saying so.
    const Case cases[] = {
        {R"({"x": true, "y": true})", true, false},
        {R"({"x": false, "y": true})", false, false},
        {R"({"x": false, "y": true, "x_top": true})", false, true},
        {R"({"x": true, "y": true, "x_top": true})", true, true},
    };
    // Numbers the theme files axes_0, axes_1 and so on, because the JSON text of a case would make
    // no usable file name.
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "axes_" + std::to_string(n++);
        write_user_frame(id, std::string(R"({"axes": )") + c.axes + "}");
        const std::string svg = scatter_svg(id);
        // Comparing with the expected flag, instead of only asking for presence, makes a line that
        // should be off fail the test as well.
        EXPECT_EQ(holds(svg, bottom), c.bottom) << c.axes << "\n" << svg;
        EXPECT_EQ(holds(svg, top), c.top) << c.axes;
    }
}

TEST_F(PlotParams, MinorGridLinesLieHalfwayBetweenTheMajorOnes) {
    // Both kinds of line are switched on in both directions. The major ones are needed as the
    // reference for where the middle lies.
    write_user_frame("minor", R"({"grid": {"x_major": true, "y_major": true, "x_minor": true, "y_minor": true,
                                           "minor_width": 0.25}})");
    struct Case {
        const char* name;
        std::string plot_text;
        bool x_minor, y_minor;  // expected at all
    };
    // The base layer stays in each plot, and the added layer changes the x axis: column D with a
    // log scale, or the text of column C. Categories have no middle value to mark, so only the y
    // axis keeps minor lines there.
    const Case cases[] = {
        {"linear", "", true, true},
        {"log x", "[[layer]]\nmark = \"point\"\naes = { x = \"D2:D5\", y = \"B2:B5\" }\n[scale_x_log10]\n", true, true},
        {"category x", "[[layer]]\nmark = \"point\"\naes = { x = \"C2:C5\", y = \"B2:B5\" }\n", false, true},
    };
    for (const Case& c : cases) {
        const std::string svg = scatter_svg("minor", c.plot_text);
        // The two fills are the major and minor grid colours of the light palette, which the theme
        // file names. They must stay different, or the two sets of lines could not be told apart.
        const GridLines major = grid_lines(svg, "#e8e8e8");
        const GridLines minor = grid_lines(svg, "#f3f3f3");
        // ASSERT, because the check below needs at least one pair of neighbours. With two or more
        // lines, majors.size() - 1 is at least 1, so a plot without minor lines cannot pass by
        // accident.
        ASSERT_GE(major.xs.size(), 2u) << c.name << "\n" << svg;
        ASSERT_GE(major.ys.size(), 2u) << c.name;
        // The 0.25 px width set in the frame shows up as the opacity of the line. Without a minor
        // line the opacity text stays empty, hence the condition.
        if (!minor.xs.empty() || !minor.ys.empty()) EXPECT_EQ(minor.opacity, "0.25") << c.name;
        // Between each two neighbouring major lines lies one minor line, in
        // the middle to the pixel.
        auto check = [&](std::vector<int> majors, std::vector<int> minors, bool expected, const char* axis) {
            if (!expected) {
                EXPECT_TRUE(minors.empty()) << c.name << " " << axis;
                return;
            }
            // Neighbours are meant by position, and the lists hold the lines in document order.
            std::sort(majors.begin(), majors.end());
            for (size_t i = 0; i + 1 < majors.size(); ++i) {
                // Dividing by 2.0 keeps the half pixel. Major lines at 78 and 101 have their
                // middle at 89.5, so a minor line at 89 or at 90 is accepted.
                const double mid = (majors[i] + majors[i + 1]) / 2.0;
                const bool found = std::any_of(minors.begin(), minors.end(),
                                               [&](int m) { return std::abs(m - mid) <= 1.0; });
                EXPECT_TRUE(found) << c.name << " " << axis << " between " << majors[i] << " and " << majors[i + 1];
            }
            // Four major lines have three gaps and so at least three minor lines. One more may lie
            // beyond each outer major line, which makes five the upper limit.
            EXPECT_GE(minors.size(), majors.size() - 1) << c.name << " " << axis;
            EXPECT_LE(minors.size(), majors.size() + 1) << c.name << " " << axis;
        };
        check(major.xs, minor.xs, c.x_minor, "x");
        check(major.ys, minor.ys, c.y_minor, "y");
    }
    // The minor lines lie under the major ones.
    const std::string svg = scatter_svg("minor");
    // SVG paints in document order, so what comes first lies underneath. Only the first line of
    // each colour is compared; if there were no minor line, find would return the largest possible
    // value and the check would fail.
    EXPECT_LT(svg.find("#f3f3f3"), svg.find("#e8e8e8"));
    // Switched off, as in the built-in frame, there are none.
    EXPECT_TRUE(grid_lines(scatter_svg("vantor_light"), "#f3f3f3").xs.empty());
    EXPECT_TRUE(grid_lines(scatter_svg("vantor_light"), "#f3f3f3").ys.empty());
}

// The font-family attribute of every text of the document.
std::vector<std::string> text_families(const std::string& svg) {
    std::vector<std::string> out;
    const std::string key = "font-family=\"";
    for (size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
        const size_t f = svg.find(key, at);
        // The search runs on past the end of the tag, so a hit behind the closing bracket belongs
        // to a later text. An empty entry is recorded then, which makes a text without a family
        // fail the comparison instead of dropping out of the list.
        if (f == std::string::npos || f > svg.find('>', at)) {
            out.emplace_back();
            continue;
        }
        // Reads up to the next double quote, so single quotes inside a family list, as around
        // Helvetica Neue, stay part of the value.
        out.push_back(svg.substr(f + key.size(), svg.find('"', f + key.size()) - f - key.size()));
    }
    return out;
}

TEST_F(PlotParams, PlotTextsTakeTheThemeFamilyUnlessThePlotNamesOne) {
    write_user_theme("fira", R"({"typography": {"family": "Fira Sans, serif"}})");
    struct Case {
        const char* theme;
        const char* plot_keys;  // more keys of [plot]
        const char* family;
    };
    // The last two cases show that a family given in [plot] wins over the theme, also when it is
    // only a generic name such as sans-serif.
    const Case cases[] = {
        {"fira", "", "Fira Sans, serif"},
        {"vantor_light", "", "Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif"},
        {"fira", "font_family = \"Georgia\"\n", "Georgia"},
        {"fira", "font_family = \"sans-serif\"\n", "sans-serif"},
    };
    for (const Case& c : cases) {
        const std::string svg = scatter_svg(
            c.theme, "", std::string("title = \"Growth\"\nx_label = \"Weeks\"\ny_label = \"Weight\"\n") + c.plot_keys);
        const std::vector<std::string> families = text_families(svg);
        // The title, two axis titles and the tick labels of both axes.
        ASSERT_GE(families.size(), 7u) << c.theme << c.plot_keys << "\n" << svg;
        for (const std::string& f : families) EXPECT_EQ(f, c.family) << c.theme << " " << c.plot_keys << "\n" << svg;
    }
}

// The fill of the first text element whose content is `content`.
std::string text_fill(const std::string& svg, const std::string& content) {
    // The bracket and the end tag force a match of the whole content, so "2.5" does not find a
    // label "12.5".
    const size_t end = svg.find(">" + content + "</text>");
    // The bracketed words can equal no colour, so a failed comparison prints the reason in place
    // of a value.
    if (end == std::string::npos) return "(no such text)";
    // The match lies at the end of the start tag, so the search goes backwards to reach the
    // beginning of the same element.
    const size_t start = svg.rfind("<text ", end);
    const size_t f = svg.find("fill=\"", start);
    // A position behind `end` is the fill of some later element and must not be taken for this
    // one.
    if (f == std::string::npos || f > end) return "(no fill)";
    return svg.substr(f + 6, svg.find('"', f + 6) - f - 6);
}

TEST_F(PlotParams, AxisTitlesTakeThePaletteTitleColourUnlessThePlotGivesItsOwn) {
    write_user_theme("titled", R"({"palette": {"text_title": "#aa0000"}})");
    struct Case {
        const char* theme;
        const char* theme_table;  // the plot's own [theme] table
        const char *titles, *labels;
    };
    // The cases fix an order of precedence for titles: the plot's axis_title_color, then the
    // plot's text_color, then the palette's text_title, then the palette's text colour. In the
    // last case #333333 therefore beats the theme's #aa0000. axis_text_color reaches the tick
    // labels alone.
    const Case cases[] = {
        {"vantor_light", "", "#1a1a1a", "#1a1a1a"},
        {"titled", "", "#aa0000", "#1a1a1a"},
        {"vantor_light", "axis_title_color = \"#00aa00\"\n", "#00aa00", "#1a1a1a"},
        {"vantor_light", "axis_text_color = \"#0000aa\"\n", "#1a1a1a", "#0000aa"},
        {"titled", "axis_title_color = \"#00aa00\"\n", "#00aa00", "#1a1a1a"},
        {"titled", "text_color = \"#333333\"\n", "#333333", "#333333"},
    };
    for (const Case& c : cases) {
        // The [theme] header is written in each case, also with nothing under it, so an empty
        // table must leave the theme's colours as they are.
        const std::string svg = scatter_svg(c.theme, std::string("[theme]\n") + c.theme_table,
                                            "x_label = \"Weeks\"\ny_label = \"Weight\"\n");
        EXPECT_EQ(text_fill(svg, "Weeks"), c.titles) << c.theme << " " << c.theme_table << "\n" << svg;
        EXPECT_EQ(text_fill(svg, "Weight"), c.titles) << c.theme << " " << c.theme_table;
        EXPECT_EQ(text_fill(svg, "2.5"), c.labels) << c.theme << " " << c.theme_table;  // a y tick label
    }
}

// The font-weight attribute of the first text element whose content is
// `content`, empty without one.
std::string text_weight_of(const std::string& svg, const std::string& content) {
    const size_t end = svg.find(">" + content + "</text>");
    if (end == std::string::npos) return "(no such text)";
    const size_t start = svg.rfind("<text ", end);
    const size_t f = svg.find("font-weight=\"", start);
    // A missing attribute is a proper result here, unlike in text_fill, because a normal weight is
    // not written into the SVG.
    if (f == std::string::npos || f > end) return "";
    return svg.substr(f + 13, svg.find('"', f + 13) - f - 13);
}

TEST_F(PlotParams, AxisTextsTakeTheTypographyWeights) {
    write_user_theme("light_titles", R"({"typography": {"weight_title": "300", "weight_axis": "bold"}})");
    // Two ways to a normal weight: the word itself, and null, which takes the weight away from the
    // typography.
    write_user_theme("normal", R"({"typography": {"weight_title": "normal", "weight_axis": null}})");
    struct Case {
        const char* theme;
        const char *title, *label;  // written weights; empty is the normal weight
    };
    // The built-in label weight "400" is the normal one, so no attribute is expected for it, while
    // "600" is written out as it stands.
    const Case cases[] = {
        {"vantor_light", "600", ""},  // the built-in "600" and "400"
        {"light_titles", "300", "bold"},
        {"normal", "", ""},
    };
    for (const Case& c : cases) {
        const std::string svg = scatter_svg(c.theme, "", "title = \"Growth\"\nx_label = \"Weeks\"\ny_label = \"Weight\"\n");
        EXPECT_EQ(text_weight_of(svg, "Weeks"), c.title) << c.theme << "\n" << svg;
        EXPECT_EQ(text_weight_of(svg, "Weight"), c.title) << c.theme;
        EXPECT_EQ(text_weight_of(svg, "2.5"), c.label) << c.theme;
        EXPECT_EQ(text_weight_of(svg, "3"), c.label) << c.theme;
    }
}

// Checks the parameters themselves, before any drawing, for both built-in themes. Texts are
// compared exactly, so #0072b2 coming back as #0071b2 would fail.
TEST_F(PlotParams, BuiltInPalettesReachThePlotDigitForDigit) {
    // Each colour goes from its text to hue, saturation and lightness and
    // back; none may move by a unit.
    struct Case {
        const char* theme;
        const char *bg, *axis, *grid_major, *grid_minor, *text;
        std::vector<std::string> series;
    };
    const Case cases[] = {
        {"vantor_light", "#ffffff", "#1a1a1a", "#e8e8e8", "#f3f3f3", "#1a1a1a",
         {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#f0e442", "#000000"}},
        {"vantor_dark", "#0e0e0e", "#d8d8d8", "#262626", "#1a1a1a", "#e8e8e8",
         {"#56b4e9", "#e69f00", "#009e73", "#cc79a7", "#f0e442", "#d55e00", "#0072b2", "#ffffff"}},
    };
    for (const Case& c : cases) {
        // A new map for each theme is needed, because add_theme_params keeps keys that are already
        // there; a shared map would still hold the light colours when the dark theme is checked.
        plotdsl::ParamMap params;
        add_theme_params(params, builtin_plot_theme(c.theme, {}));
        EXPECT_EQ(*params.find("background"), plotdsl::PlotValue(c.bg)) << c.theme;
        // The palette has a single background, which fills both the canvas and the panel.
        EXPECT_EQ(*params.find("panel_background"), plotdsl::PlotValue(c.bg)) << c.theme;
        EXPECT_EQ(*params.find("axis_color"), plotdsl::PlotValue(c.axis)) << c.theme;
        EXPECT_EQ(*params.find("grid_major_color"), plotdsl::PlotValue(c.grid_major)) << c.theme;
        EXPECT_EQ(*params.find("grid_minor_color"), plotdsl::PlotValue(c.grid_minor)) << c.theme;
        EXPECT_EQ(*params.find("text_color"), plotdsl::PlotValue(c.text)) << c.theme;
        plotdsl::PlotValue::List series;
        // The list is compared as one value, so the number and the order of the colours count as
        // well.
        for (const std::string& s : c.series) series.emplace_back(s);
        EXPECT_EQ(*params.find("palette"), plotdsl::PlotValue(series)) << c.theme;
    }
}

// Each palette has eight colours, so nine categories are the fewest that show the return to the
// start: the ninth fill equals the first.
TEST_F(PlotParams, SeriesColoursGoInPaletteOrderAndStartAgainPastTheEnd) {
    // Nine bars, one category each, coloured by their category.
    const plotdsl::CsvSource cells =
        plotdsl::CsvSource::parse("g,v\na,1\nb,2\nc,3\nd,4\ne,5\nf,6\ng,7\nh,8\ni,9\n");
    // The category column serves as x and as fill, which gives each bar a colour of its own. Nine
    // data rows below the header end at row 10.
    const std::string plot =
        "[plot]\nwidth = 500\nheight = 300\n[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A10\", y = \"B2:B10\", fill = "
        "\"A2:A10\" }\n";
    struct Case {
        const char* theme;
        std::vector<std::string> fills;
    };
    const Case cases[] = {
        {"vantor_light",
         {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#f0e442", "#000000", "#0072b2"}},
        {"vantor_dark",
         {"#56b4e9", "#e69f00", "#009e73", "#cc79a7", "#f0e442", "#d55e00", "#0072b2", "#ffffff", "#56b4e9"}},
    };
    for (const Case& c : cases) {
        const plotdsl::plot_theme::PlotThemeValues values = plot_theme_values(builtin_plot_theme(c.theme, {}));
        auto built = plotdsl::build_plot_document(plot, cells, &values);
        ASSERT_TRUE(built) << built.message();
        const std::string svg = plotdsl::plot_to_svg(*built);
        // The fill of each data mark, in drawing order.
        std::vector<std::string> fills;
        // Each data mark is a group whose id begins with "g-". The search relies on that form of
        // the SVG writer and on one group per bar.
        for (size_t at = svg.find("<g id=\"g-"); at != std::string::npos; at = svg.find("<g id=\"g-", at + 1)) {
            const size_t f = svg.find(" fill=\"", at);
            // Seven characters are skipped for the attribute's opening, and seven are read for a
            // colour such as #0072b2.
            fills.push_back(svg.substr(f + 7, 7));
        }
        // Comparing the whole vector also catches a bar too many or too few.
        EXPECT_EQ(fills, c.fills) << c.theme << "\n" << svg;
    }
}

// The font-size attribute of the first text element whose content is
// `content`.
std::string text_size_of(const std::string& svg, const std::string& content) {
    // Matches the whole content, as in text_fill, so the size belongs to the text asked for and
    // not to a longer one that ends the same way.
    const size_t end = svg.find(">" + content + "</text>");
    if (end == std::string::npos) return "(no such text)";
    const size_t start = svg.rfind("<text ", end);
    const size_t f = svg.find("font-size=\"", start);
    return svg.substr(f + 11, svg.find('"', f + 11) - f - 11);
}

TEST_F(PlotParams, AxisTitlesTakeTheFrameTitleSizeUnlessThePlotGivesOne) {
    // Sizes in the frame are in points: 15 * 96 / 72 gives 20 px for the titles and 6 * 96 / 72
    // gives 8 px for the labels.
    write_user_theme("big_titles", R"({"frame": {"typography_sizes": {"title": 15, "axis": 6}}})");
    struct Case {
        const char* theme;
        const char* plot_keys;
        const char *x_title, *y_title, *tick_label;  // sizes in px
    };
    // The nearest setting wins. font_size = 12 in [plot] makes both titles 16 px but leaves the
    // tick labels at the frame's 8, and a size inside x_label changes that one title to 12 while
    // the y title stays at 20.
    const Case cases[] = {
        {"vantor_light", "x_label = \"Weeks\"\ny_label = \"Weight\"\n", "13.333333", "13.333333", "12"},
        {"big_titles", "x_label = \"Weeks\"\ny_label = \"Weight\"\n", "20", "20", "8"},
        {"big_titles", "font_size = 12\nx_label = \"Weeks\"\ny_label = \"Weight\"\n", "16", "16", "8"},
        {"big_titles", "x_label = { text = \"Weeks\", font_size = 9 }\ny_label = \"Weight\"\n", "12", "20", "8"},
    };
    for (const Case& c : cases) {
        const std::string svg = scatter_svg(c.theme, "", c.plot_keys);
        EXPECT_EQ(text_size_of(svg, "Weeks"), c.x_title) << c.theme << " " << c.plot_keys << "\n" << svg;
        EXPECT_EQ(text_size_of(svg, "Weight"), c.y_title) << c.theme << " " << c.plot_keys;
        EXPECT_EQ(text_size_of(svg, "2.5"), c.tick_label) << c.theme << " " << c.plot_keys;
    }
}

// The frame names only the "y" ticks, not "y_right", and marks are still expected on the right,
// because the second axis follows the same switch, width and direction as the main one.
TEST_F(PlotParams, SecondaryAxisTickMarksFollowTheFrameTicks) {
    // A second y axis on the right for a line layer; marks 4 px long and,
    // by the frame, 2 px wide.
    const std::string second_axis =
        "[[layer]]\nmark = \"line\"\ny_axis = 2\naes = { x = \"A2:A5\", y = \"D2:D5\" }\n[scale.y2]\nlabel = \"W\"\n";
    struct Case {
        const char* direction;
        float left_offset, right_offset;  // where marks begin, from the panel's left and right edges
    };
    // Outward marks on the left begin 4 px before the panel edge, those on the right begin on the
    // edge itself. Inward ones are the mirror image, and crossing ones begin 2 px before either
    // edge.
    const Case cases[] = {{"out", -4, 0}, {"in", 0, -4}, {"cross", -2, -2}};
    for (const Case& c : cases) {
        const std::string id = std::string("second_") + c.direction;
        write_user_frame(id, std::string(R"({"ticks": {"y": true, "width": 2, "direction": ")") + c.direction +
                                 R"("}})");
        const std::string svg = scatter_svg(id, second_axis);
        // The panel is the second white rectangle, after the canvas.
        const size_t panel_at = svg.find("<rect ", svg.find(R"(<rect x="0" y="0")") + 1);
        float x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(svg.c_str() + panel_at, R"(<rect x="%f" y="%f" width="%f" height="%f")", &x, &y, &w, &h),
                  4)
            << svg;
        // The left edges of the 4 x 2 px marks.
        std::vector<float> marks;
        for (size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
            float mx = 0, my = 0, mw = 0, mh = 0;
            if (std::sscanf(svg.c_str() + at, R"(<rect x="%f" y="%f" width="%f" height="%f")", &mx, &my, &mw, &mh) == 4 &&
                mw == 4 && mh == 2)
                marks.push_back(mx);
        }
        auto has_mark = [&](float left) {
            // The positions are printed as decimal text and read back as float, so a small
            // difference from the computed sum is allowed.
            return std::any_of(marks.begin(), marks.end(), [&](float m) { return std::fabs(m - left) < 0.01f; });
        };
        EXPECT_TRUE(has_mark(x + c.left_offset)) << c.direction << "\n" << svg;
        EXPECT_TRUE(has_mark(x + w + c.right_offset)) << c.direction << "\n" << svg;
    }
}


TEST_F(PlotParams, SecondaryAxisTextsFollowTheThemeLikeTheMainOnes) {
    // Each of the three parts is changed in one file, so size, colour and weight of the second
    // axis can be checked on a single drawing.
    write_user_theme("styled", R"({"frame": {"typography_sizes": {"title": 15}},
                                   "palette": {"text_title": "#aa0000"},
                                   "typography": {"weight_title": "300", "weight_axis": "bold"}})");
    const std::string second_axis =
        "[[layer]]\nmark = \"line\"\ny_axis = 2\naes = { x = \"A2:A5\", y = \"D2:D5\" }\n[scale.y2]\nlabel = \"Wide\"\n";
    // Run once as it is and once with the coordinates flipped, where the y axes lie horizontally
    // and the same styling must still reach them.
    for (const char* flip : {"", "[coord_flip]\n"}) {
        const std::string svg = scatter_svg("styled", second_axis + flip, "y_label = \"Weight\"\n");
        // The second axis's title is set like the main one.
        EXPECT_EQ(text_size_of(svg, "Wide"), "20") << flip << "\n" << svg;
        // Ties the two titles together directly, besides the fixed 20 px that come from 15 pt.
        EXPECT_EQ(text_size_of(svg, "Wide"), text_size_of(svg, "Weight")) << flip;
        EXPECT_EQ(text_fill(svg, "Wide"), "#aa0000") << flip;
        EXPECT_EQ(text_weight_of(svg, "Wide"), "300") << flip;
        // Its labels (up to 1000) are set like the main axis labels.
        EXPECT_EQ(text_weight_of(svg, "1000"), "bold") << flip;
    }
}

}  // namespace
}  // namespace configs
