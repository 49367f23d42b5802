// Parameters near the top of the double range, rendered as the plot tool
// renders them: a size or width that would be drawn at infinity fails the
// build with a message naming it, one just inside the bound draws, and
// limits wider than the double range still place every mark.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <regex>
#include <string>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/theme/plot_theme.h"
#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

const char* const kHugeCsv = "x,y,lo,hi\na,5,4,6\na,3,2,4\na,8,7,9\nb,2,1,3\nb,4,3,5\nb,6,5,7\n";

struct HugeCase {
    const char* name;
    const char* layer;    // a layer table's lines after its mark, with the value written as VALUE
    const char* message;  // what the failure names
};

// "VALUE" in the text replaced by the value.
std::string huge_with(std::string text, const std::string& value) {
    for (std::size_t at = text.find("VALUE"); at != std::string::npos; at = text.find("VALUE", at)) {
        text.replace(at, 5, value);
    }
    return text;
}

bool huge_has_non_finite(const std::string& svg) {
    static const std::regex kNonFinite("(^|[^a-zA-Z])(nan|inf)([^a-zA-Z]|$)", std::regex::icase);
    return std::regex_search(svg, kNonFinite);
}

TEST(HugeParameters, SizesBeyondTheBoundFailAndWithinItDraw) {
    const char* const aes = "aes = { x = \"A2:A7\", y = \"B2:B7\", ymin = \"C2:C7\", ymax = \"D2:D7\" }\n";
    const HugeCase cases[] = {
        {"points_size", "mark = \"points\"\nsize = VALUE\n", "layer 1 (points): size = "},
        {"text_size", "mark = \"text\"\nsize = VALUE\n", "layer 1 (text): size = "},
        {"line_width", "mark = \"line\"\nlinewidth = VALUE\n", "layer 1 (line): linewidth = "},
        {"boxplot_width", "mark = \"boxplot\"\nwidth = VALUE\n", "layer 1 (boxplot): width = "},
        {"boxplot_stroke", "mark = \"boxplot\"\nstroke_width = VALUE\n", "layer 1 (boxplot): stroke_width = "},
        {"errorbar_cap", "mark = \"errorbar\"\ncap_width = VALUE\n", "layer 1 (errorbar): cap_width = "},
        {"crossbar_width", "mark = \"crossbar\"\nwidth = VALUE\n", "layer 1 (crossbar): width = "},
        {"pointrange_size", "mark = \"pointrange\"\nsize = VALUE\n", "layer 1 (pointrange): size = "},
        {"beeswarm_size", "mark = \"beeswarm\"\nsize = VALUE\n", "layer 1 (beeswarm): size = "},
        {"waterfall_width", "mark = \"waterfall\"\nwidth = VALUE\n", "layer 1 (waterfall): width = "},
        {"violin_bandwidth", "mark = \"violin\"\nbandwidth = VALUE\n", "layer 1 (violin): bandwidth = "},
        {"hline_width", "mark = \"hline\"\nyintercept = 4\nstroke_width = VALUE\n", "layer 1 (hline): stroke_width = "},
        {"negative_width", "mark = \"boxplot\"\nwidth = -VALUE\n", "layer 1 (boxplot): width = -"},
    };
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string layer = std::string("[[layer]]\n") + c.layer + aes;
        for (const char* value : {"1e308", "1.7976931348623157e308", "inf"}) {
            SCOPED_TRACE(value);
            auto built = build_plot_document(huge_with(layer, value), CsvSource::parse(kHugeCsv));
            ASSERT_FALSE(built);
            EXPECT_EQ(built.message().rfind("plot_build: ", 0), 0u) << built.message();
            EXPECT_NE(built.message().find(c.message), std::string::npos) << built.message();
        }
        // At the bound the plot draws, every number finite.
        const std::string svg = svg_shapes::render(huge_with(layer, "1e30"), kHugeCsv);
        ASSERT_FALSE(svg.empty());
        EXPECT_FALSE(huge_has_non_finite(svg));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        EXPECT_FALSE(svg_shapes::clipped(doc).empty());
    }
}

TEST(HugeParameters, CanvasSizesBeyondTheBoundFail) {
    for (const char* key : {"width", "height", "font_size"}) {
        SCOPED_TRACE(key);
        auto built = build_plot_document(std::string("[plot]\n") + key +
                                             " = 1e308\n[[layer]]\nmark = \"points\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n",
                                         CsvSource::parse(kHugeCsv));
        ASSERT_FALSE(built);
        EXPECT_EQ(built.message().rfind(std::string("plot_build: ") + key + " = ", 0), 0u) << built.message();
    }
}

// A canvas size that is not a number or below zero, or a layer size that
// is not a number, fails the build with a message naming it instead of
// drawing NaN coordinates; a canvas of zero size still builds.
TEST(HugeParameters, SizesThatAreNotNumbersFail) {
    struct Case {
        const char* document;
        const char* message;  // the start of the failure; empty: the plot builds
    };
    const char* const layer = "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n";
    const Case cases[] = {
        {"[plot]\nwidth = nan\n", "plot_build: width = nan is not a size"},
        {"[plot]\nheight = -400\n", "plot_build: height = -400 is not a size"},
        {"[plot]\nfont_size = nan\n", "plot_build: font_size = nan is not a size"},
        {"[plot]\nfont_size = -12\n", "plot_build: font_size = -16 is not a size"},
        {"[plot]\nwidth = 0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        auto built = build_plot_document(std::string(c.document) + layer, CsvSource::parse(kHugeCsv));
        if (*c.message == '\0') {
            ASSERT_TRUE(built) << built.message();
            EXPECT_FALSE(huge_has_non_finite(plot_to_svg(*built)));
            continue;
        }
        ASSERT_FALSE(built);
        EXPECT_EQ(built.message().rfind(c.message, 0), 0u) << built.message();
    }
    const char* const aes = "aes = { x = \"A2:A7\", y = \"B2:B7\", ymin = \"C2:C7\", ymax = \"D2:D7\" }\n";
    const HugeCase layers[] = {
        {"points_size", "mark = \"points\"\nsize = nan\n", "plot_build: layer 1 (points): size = nan is not a number"},
        {"line_width", "mark = \"line\"\nlinewidth = nan\n", "plot_build: layer 1 (line): linewidth = nan is not a number"},
        {"boxplot_width", "mark = \"boxplot\"\nwidth = nan\n", "plot_build: layer 1 (boxplot): width = nan is not a number"},
    };
    for (const HugeCase& c : layers) {
        SCOPED_TRACE(c.name);
        auto built = build_plot_document(std::string("[[layer]]\n") + c.layer + aes, CsvSource::parse(kHugeCsv));
        ASSERT_FALSE(built);
        EXPECT_EQ(built.message(), c.message);
    }
}

// A theme's text size, width or length beyond the bound, whether the plot
// text sets it or the plot theme fills it (text sizes in points), fails the
// build with a message naming it instead of writing inf and NaN into the
// axes, and so does a text size below zero, which would take the axis
// labels away; at the bound the plot draws with every number finite.
TEST(HugeParameters, ThemeSizesBeyondTheBoundFail) {
    const char* const layer = "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n";
    const char* const keys[] = {"axis_text_size", "axis_title_size", "axis_line_width", "tick_length",
                                "tick_width",     "grid_major_width", "grid_minor_width", "panel_border_width"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        for (const char* value : {"1e300", "3e38", "inf", "nan"}) {
            SCOPED_TRACE(value);
            const std::string text = std::string("x_label = \"X\"\ntheme = { panel_border_color = \"#000000\", ") +
                                     key + " = " + value + " }\n" + layer;
            auto built = build_plot_document(text, CsvSource::parse(kHugeCsv));
            ASSERT_FALSE(built);
            EXPECT_EQ(built.message().rfind(std::string("plot_build: theme ") + key + " = ", 0), 0u)
                << built.message();
        }
        const std::string svg = svg_shapes::render(
            std::string("x_label = \"X\"\ntheme = { panel_border_color = \"#000000\", ") + key + " = 1e30 }\n" + layer,
            kHugeCsv);
        ASSERT_FALSE(svg.empty());
        EXPECT_FALSE(huge_has_non_finite(svg));
    }

    // A text size below zero names the key as no size; widths and lengths
    // below zero are left to the drawing.
    for (const char* key : {"axis_text_size", "axis_title_size"}) {
        SCOPED_TRACE(key);
        auto built = build_plot_document(std::string("x_label = \"X\"\ntheme = { ") + key + " = -12 }\n" + layer,
                                         CsvSource::parse(kHugeCsv));
        ASSERT_FALSE(built);
        EXPECT_EQ(built.message(), std::string("plot_build: theme ") + key + " = -12 is not a size (a number of 0 or more)");
    }

    // The frame's text sizes of a plot theme, in points: 2.6e38 points is
    // beyond the float range in pixels.
    plot_theme::PlotThemeValues theme;
    theme.typography.family = "Inter";
    theme.frame.axis_text_size = 2.6e38f;
    auto built = build_plot_document(std::string("x_label = \"X\"\n") + layer, CsvSource::parse(kHugeCsv), &theme);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.message().rfind("plot_build: theme axis_text_size = ", 0), 0u) << built.message();
    theme.frame.axis_text_size = 9;
    theme.frame.axis_title_size = 1e30f;
    built = build_plot_document(std::string("x_label = \"X\"\n") + layer, CsvSource::parse(kHugeCsv), &theme);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.message().rfind("plot_build: theme axis_title_size = ", 0), 0u) << built.message();
    theme.frame.axis_title_size = 10;
    built = build_plot_document(std::string("x_label = \"X\"\n") + layer, CsvSource::parse(kHugeCsv), &theme);
    ASSERT_TRUE(built) << built.message();
    EXPECT_FALSE(huge_has_non_finite(plot_to_svg(*built)));
}

// Limits that span more than the double range: the rows sit in the middle
// of the panel along the limited axis, not on its edge.
TEST(HugeParameters, LimitsWiderThanTheDoubleRangePlaceTheMarks) {
    struct LimitCase {
        const char* name;
        const char* section;
        bool x;  // the limited axis
    };
    const LimitCase cases[] = {
        {"scale_x", "[scale_x_continuous]\nlimits = [-1e308, 1e308]\n", true},
        {"scale_y", "[scale_y_continuous]\nlimits = [-1.7e308, 1.7e308]\n", false},
        {"coord_x", "[coord_cartesian]\nxlim = [-1e308, 1e308]\n", true},
        {"coord_y", "[coord_cartesian]\nylim = [-1e308, 1e308]\n", false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n") + c.section,
            "x,y\n1,5\n2,3\n3,8\n");
        ASSERT_FALSE(svg.empty());
        EXPECT_FALSE(huge_has_non_finite(svg));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        const std::vector<svg_shapes::Box> panels = svg_shapes::panels(doc);
        ASSERT_EQ(panels.size(), 1u);
        std::vector<svg_shapes::Point> marks;
        svg_shapes::circle_centres(doc, marks);
        ASSERT_EQ(marks.size(), 3u);
        for (const auto& [px, py] : marks) {
            if (c.x) {
                EXPECT_NEAR(px, (panels[0].left + panels[0].right) / 2, 0.01);
            } else {
                EXPECT_NEAR(py, (panels[0].top + panels[0].bottom) / 2, 0.01);
            }
        }
    }
}

// A break count or step near the top of the range: each label once, on
// the axis.
TEST(HugeParameters, BreakCountsAndStepsListEachTickOnce) {
    for (const char* section : {"[scale_x_continuous]\nn_breaks = 1e308\n", "[scale_x_continuous]\nn_breaks = 1e12\n",
                                "[scale_x_continuous]\nbreaks_by = 1e308\n"}) {
        SCOPED_TRACE(section);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n") + section,
            "x,y\n1,5\n2,3\n3,8\n");
        ASSERT_FALSE(svg.empty());
        EXPECT_FALSE(huge_has_non_finite(svg));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        const std::vector<svg_shapes::Box> panels = svg_shapes::panels(doc);
        ASSERT_EQ(panels.size(), 1u);
        for (std::size_t i = 0; i < bottom.size(); ++i) {
            EXPECT_GE(bottom[i].at, panels[0].left - 0.01);
            EXPECT_LE(bottom[i].at, panels[0].right + 0.01);
            for (std::size_t k = 0; k < i; ++k) EXPECT_NE(bottom[k].label, bottom[i].label);
        }
    }
}

}  // namespace
}  // namespace plotdsl
