// Small plots on log and square-root axes rendered to SVG as the plot tool
// renders them: every data row's mark is drawn inside the panel at its
// transformed position, and a log10 axis labels the decades the data span,
// also when the linear padding of the domain reaches zero or below (bars
// pull y down to zero, points 1 and 100 pad below zero); log2, natural-log
// and square-root axes label the data values, never their own units, and
// histogram bins span their own edges on them.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/builder/plot_build.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

using LogAxesPanel = svg_shapes::Box;
using LogAxesTick = svg_shapes::Tick;

// What one rendered plot shows: the panel, the mark positions (circle
// centres, polyline and polygon vertices, bar tops) and the tick labels.
struct LogAxesSvg {
    std::vector<LogAxesPanel> panels;
    std::vector<std::pair<double, double>> marks;
    std::vector<LogAxesTick> x_ticks;
    std::vector<LogAxesTick> y_ticks;
};

LogAxesSvg log_axes_read(const std::string& svg, const std::string& mark_colour) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(svg.c_str()));
    LogAxesSvg out;
    out.panels = svg_shapes::panels(doc);
    svg_shapes::circle_centres(doc, out.marks);
    svg_shapes::vertices(doc, "//polyline | //polygon", out.marks);
    for (const LogAxesPanel& bar : svg_shapes::filled_rects(doc, mark_colour)) {
        out.marks.emplace_back((bar.left + bar.right) / 2, bar.top);
    }
    svg_shapes::ticks(doc, out.x_ticks, out.y_ticks);
    return out;
}

std::string log_axes_render(const std::string& document, const std::string& csv) {
    return svg_shapes::render(document, csv);
}

enum class LogAxesAxis { X, Y };

struct LogAxesCase {
    const char* name;
    const char* document;
    const char* csv;
    LogAxesAxis axis;              // the transformed axis the marks are read along
    std::vector<double> expected;  // each mark's transformed value, in drawing order
    bool decades;                  // a log10 axis: ticks label the decades of the data
};

double log_axes_coordinate(const std::pair<double, double>& p, LogAxesAxis axis) {
    return axis == LogAxesAxis::X ? p.first : p.second;
}

const std::string kLogAxesBlue = "#0072b2";

TEST(LogAxesRender, MarksSitInsideThePanelAtTheirTransformedPositions) {
    const double e = std::exp(1.0);
    const std::string ln_csv = "x,y\n1,1\n" + std::to_string(e) + ",2\n" + std::to_string(e * e) + ",3\n";
    const LogAxesCase cases[] = {
        {"points_log10_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_x_log10]\n",
         "x,y\n1,1\n10,2\n100,3\n", LogAxesAxis::X, {0, 1, 2}, true},
        {"points_log10_x_from_2", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_x_log10]\n",
         "x,y\n2,1\n10,2\n100,3\n", LogAxesAxis::X, {std::log10(2.0), 1, 2}, true},
        {"points_log10_y", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_y_log10]\n",
         "x,y\n1,1\n2,10\n3,1000\n", LogAxesAxis::Y, {0, 1, 3}, true},
        {"scale_table_log_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale.x]\ntype = \"log\"\n",
         "x,y\n0.5,1\n5,2\n50,3\n", LogAxesAxis::X, {std::log10(0.5), std::log10(5.0), std::log10(50.0)}, true},
        {"points_log2_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n[scale_x_log2]\n",
         "x,y\n1,1\n2,2\n4,3\n16,4\n", LogAxesAxis::X, {0, 1, 2, 4}, false},
        {"points_ln_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_x_ln]\n",
         ln_csv.c_str(), LogAxesAxis::X, {0, 1, 2}, false},
        {"points_sqrt_x_from_0", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n[scale_x_sqrt]\n",
         "x,y\n0,1\n1,2\n4,3\n9,4\n", LogAxesAxis::X, {0, 1, 2, 3}, false},
        {"line_log10_y", "[[layer]]\nmark = \"line\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_y_log10]\n",
         "x,y\n1,1\n2,10\n3,100\n", LogAxesAxis::Y, {0, 1, 2}, true},
        // Bars reach down to zero: the tops sit at the values' decades.
        {"bars_log10_y", "[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_y_log10]\n",
         "x,y\n1,1\n2,10\n3,100\n", LogAxesAxis::Y, {0, 1, 2}, true},
        // One bar: the pad comes from the span up to the padded top.
        {"one_bar_log10_y", "[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A2\", y = \"B2:B2\" }\n[scale_y_log10]\n",
         "x,y\n1,50\n", LogAxesAxis::Y, {std::log10(50.0)}, false},
        {"both_axes_log10", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_x_log10]\n"
                            "[scale_y_log10]\n",
         "x,y\n1,1000\n10,100\n100,10\n", LogAxesAxis::Y, {3, 2, 1}, true},
        // Rows a log cannot take are left out; the rest keep the axis.
        {"points_log10_x_over_zero", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n"
                                     "[scale_x_log10]\n",
         "x,y\n0,0\n1,1\n10,2\n100,3\n", LogAxesAxis::X, {0, 1, 2}, true},
        // Limits from zero: the end a log cannot take stops below the data,
        // the other end stays as written.
        {"limits_from_zero_log10_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                                     "[scale_x_log10]\n[scale_x_continuous]\nlimits = [0, 1000]\n",
         "x,y\n1,1\n10,2\n100,3\n", LogAxesAxis::X, {0, 1, 2}, true},
        {"limits_from_zero_log10_y", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                                     "[scale_y_log10]\n[scale_y_continuous]\nlimits = [0, 1000]\n",
         "x,y\n1,1\n2,10\n3,100\n", LogAxesAxis::Y, {0, 1, 2}, true},
        {"limits_below_zero_sqrt_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                                     "[scale_x_sqrt]\n[scale_x_continuous]\nlimits = [-4, 16]\n",
         "x,y\n1,1\n4,2\n9,3\n", LogAxesAxis::X, {1, 2, 3}, false},
    };
    for (const LogAxesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = log_axes_render(c.document, c.csv);
        const LogAxesSvg got = log_axes_read(svg, kLogAxesBlue);
        ASSERT_EQ(got.panels.size(), 1u);
        const LogAxesPanel& panel = got.panels[0];
        std::vector<std::pair<double, double>> marks;
        // A row the transform cannot take may still be pinned to the panel's
        // corner; only the others are placed.
        for (const auto& m : got.marks) {
            if (m.first > panel.left + 0.5 || m.second < panel.bottom - 0.5) marks.push_back(m);
        }
        ASSERT_EQ(marks.size(), c.expected.size());
        for (const auto& [x, y] : marks) {
            EXPECT_GT(x, panel.left);
            EXPECT_LT(x, panel.right);
            EXPECT_GT(y, panel.top);
            EXPECT_LT(y, panel.bottom);
        }
        // Pixels are linear in the transformed values.
        if (c.expected.size() >= 2) {
            const double p0 = log_axes_coordinate(marks.front(), c.axis);
            const double p1 = log_axes_coordinate(marks.back(), c.axis);
            ASSERT_GT(std::fabs(p1 - p0), 0.25 * std::min(panel.right - panel.left, panel.bottom - panel.top));
            for (std::size_t i = 0; i < marks.size(); ++i) {
                const double want = (c.expected[i] - c.expected.front()) / (c.expected.back() - c.expected.front());
                const double have = (log_axes_coordinate(marks[i], c.axis) - p0) / (p1 - p0);
                EXPECT_NEAR(have, want, 1e-3) << "mark " << i;
            }
        }
        if (!c.decades) continue;
        // A log10 axis labels each whole decade the data cover, at the
        // marks of the values on it, and none a decade beyond them.
        const std::vector<LogAxesTick>& ticks = c.axis == LogAxesAxis::X ? got.x_ticks : got.y_ticks;
        const auto [lo, hi] = std::minmax_element(c.expected.begin(), c.expected.end());
        static const char* kDecadeLabels[] = {"1", "10", "100", "1K"};
        for (int k = static_cast<int>(std::ceil(*lo - 1e-9)); k <= static_cast<int>(std::floor(*hi + 1e-9)); ++k) {
            const std::string label = k >= 0 && k <= 3 ? kDecadeLabels[k] : "10^" + std::to_string(k);
            const auto tick = std::find_if(ticks.begin(), ticks.end(), [&](const LogAxesTick& t) { return t.label == label; });
            ASSERT_NE(tick, ticks.end()) << label;
            for (std::size_t i = 0; i < marks.size(); ++i) {
                if (std::fabs(c.expected[i] - k) < 1e-9) EXPECT_NEAR(tick->at, log_axes_coordinate(marks[i], c.axis), 0.01);
            }
        }
        for (const LogAxesTick& t : ticks) {
            EXPECT_NE(t.label.rfind("10^-", 0), 0u) << t.label;
            EXPECT_NE(t.label, "10^4") << t.label;
        }
    }
}

// The written end of limits from zero holds: 1000 is the panel's right edge.
TEST(LogAxesRender, LimitsFromZeroKeepTheirUpperEnd) {
    const LogAxesSvg got = log_axes_read(
        log_axes_render("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_x_log10]\n"
                        "[scale_x_continuous]\nlimits = [0, 1000]\n",
                        "x,y\n1,1\n10,2\n100,3\n"),
        kLogAxesBlue);
    ASSERT_EQ(got.panels.size(), 1u);
    ASSERT_EQ(got.marks.size(), 3u);
    const double decade = got.marks[1].first - got.marks[0].first;
    EXPECT_NEAR(got.marks[2].first + decade, got.panels[0].right, 0.01);
}

TEST(LogAxesRender, FacetPanelsKeepTheirMarks) {
    const std::string csv = "x,y,g\n1,1,a\n10,2,a\n100,3,a\n2,1,b\n20,2,b\n200,3,b\n";
    auto spec = plot_parse("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A7\", y = \"B2:B7\", grp = \"C2:C7\" }\n"
                           "[scale_x_log10]\n");
    ASSERT_TRUE(spec) << spec.message();
    spec->facet = FacetWrap{2, std::nullopt, {"grp"}, false};
    auto built = plot_build(*spec, CsvSource::parse(csv));
    ASSERT_TRUE(built) << built.message();
    const LogAxesSvg got = log_axes_read(plot_to_svg(*built), kLogAxesBlue);
    ASSERT_EQ(got.panels.size(), 2u);
    ASSERT_EQ(got.marks.size(), 6u);
    for (std::size_t i = 0; i < got.marks.size(); ++i) {
        const auto [x, y] = got.marks[i];
        const LogAxesPanel& panel = got.panels[i / 3];
        EXPECT_GT(x, panel.left) << i;
        EXPECT_LT(x, panel.right) << i;
        EXPECT_GT(y, panel.top) << i;
        EXPECT_LT(y, panel.bottom) << i;
    }
    // Within a panel the three rows are a decade apart.
    for (std::size_t p = 0; p < 2; ++p) {
        const double a = got.marks[3 * p].first, b = got.marks[3 * p + 1].first, c = got.marks[3 * p + 2].first;
        EXPECT_NEAR(b - a, c - b, 0.01) << p;
    }
}

TEST(LogAxesRender, DataALogCannotTakeStillRender) {
    // No positive x at all: the plot builds and draws no mark inside the panel.
    const std::string svg = log_axes_render(
        "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3\", y = \"B2:B3\" }\n[scale_x_log10]\n", "x,y\n-1,1\n0,2\n");
    ASSERT_FALSE(svg.empty());
    const LogAxesSvg got = log_axes_read(svg, kLogAxesBlue);
    ASSERT_EQ(got.panels.size(), 1u);
    for (const auto& [x, y] : got.marks) {
        EXPECT_FALSE(x > got.panels[0].left + 0.5 && y < got.panels[0].bottom - 0.5) << x << "," << y;
    }
}

// Marks that stand a bar on each row take their width from the x step as
// the axis measures it: on a log axis rows a decade apart are one step
// apart, so each bar keeps its share of that step instead of spanning the
// panel.
TEST(LogAxesRender, BarsOnALogXAxisAreAShareOfADecade) {
    struct Case {
        const char* name;
        const char* layer;
        double share;  // of one step
    };
    const Case cases[] = {
        {"bars", "mark = \"bars\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n", 0.9},
        {"waterfall", "mark = \"waterfall\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n", 0.8},
        {"candlestick",
         "mark = \"candlestick\"\naes = { x = \"A2:A5\", open = \"B2:B5\", high = \"C2:C5\", low = \"D2:D5\", "
         "close = \"E2:E5\" }\n",
         0.6},
    };
    const char* const csv = "x,o,h,l,c\n1,5,9,1,3\n10,3,8,2,6\n100,8,9,2,4\n1000,2,7,1,5\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = log_axes_render(std::string("[[layer]]\n") + c.layer + "[scale_x_log10]\n", csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        const std::vector<LogAxesPanel> panels = svg_shapes::panels(doc);
        ASSERT_EQ(panels.size(), 1u);
        std::vector<LogAxesPanel> bars;
        for (const pugi::xpath_node& n : doc.select_nodes("//rect[@clip-path]")) {
            const pugi::xml_node r = n.node();
            const double x = svg_shapes::num(r, "x"), y = svg_shapes::num(r, "y");
            bars.push_back({x, y, x + svg_shapes::num(r, "width"), y + svg_shapes::num(r, "height")});
        }
        ASSERT_EQ(bars.size(), 4u);
        // The inner rows: the outer bars may be cut at the panel's edges.
        const auto centre = [](const LogAxesPanel& b) { return (b.left + b.right) / 2; };
        const double step = centre(bars[2]) - centre(bars[1]);
        ASSERT_GT(step, 0.2 * (panels[0].right - panels[0].left));
        for (std::size_t i = 1; i < 3; ++i) EXPECT_NEAR(bars[i].right - bars[i].left, c.share * step, 0.01) << i;
    }
}

// Every attribute of a rendered plot holds a number a viewer can draw: an
// axis the data give nothing to draw on (no rows, only rows a log or square
// root cannot take, one category at index 0 on a log x axis) still gets a
// finite panel, so callouts, boxes and tiles land inside it and the title
// and the other layers are drawn as usual.
TEST(LogAxesRender, AxesWithNothingToDrawWriteNoNaNOrInfinity) {
    struct Case {
        const char* name;
        const char* layers;
        const char* csv;
        std::vector<std::string> texts;  // texts the SVG must still show
    };
    const Case cases[] = {
        {"annotate_only_log10_x", "[[layer]]\nmark = \"annotate\"\nx = 5\ny = 5\nlabel = \"note\"\n[scale_x_log10]\n",
         "x,y\n", {"note"}},
        {"annotate_only_log10_y", "[[layer]]\nmark = \"annotate\"\nx = 5\ny = 5\nlabel = \"note\"\n[scale_y_log10]\n",
         "x,y\n", {"note"}},
        {"annotate_only_log10_x_faceted",
         "[[layer]]\nmark = \"annotate\"\nx = 5\ny = 5\nlabel = \"note\"\n[scale_x_log10]\n[facet]\n", "x,y\n", {"note"}},
        {"all_zero_points_log10_y_flipped",
         "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[[layer]]\nmark = \"annotate\"\n"
         "x = 2\ny = 1\nlabel = \"note\"\n[scale_y_log10]\n[flip]\n",
         "x,y\n1,0\n2,0\n3,0\n", {"note"}},
        {"one_category_boxplot_log10_x",
         "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[[layer]]\nmark = \"annotate\"\n"
         "x = 1\ny = 2\nlabel = \"note\"\n[scale_x_log10]\n",
         "g,v\na,1\na,2\na,3\n", {"note"}},
        // One text category is one column at position 0, which a log axis
        // cannot show, as for the boxplot above.
        {"one_category_tile_log10_x",
         "[[layer]]\nmark = \"tile\"\naes = { x = \"A2:A3\", y = \"B2:B3\", z = \"C2:C3\" }\n[[layer]]\n"
         "mark = \"annotate\"\nx = 1\ny = 2\nlabel = \"note\"\n[scale_x_log10]\n",
         "g,v,z\na,1,5\na,2,6\n", {"note"}},
        {"all_zero_points_log10_y",
         "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[[layer]]\nmark = \"annotate\"\n"
         "x = 2\ny = 1\nlabel = \"note\"\n[scale_y_log10]\n",
         "x,y\n1,0\n2,0\n3,0\n", {"note"}},
        {"all_negative_boxplot_log10_y", "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                                         "[scale_y_log10]\n",
         "g,v\na,-1\na,-2\na,-3\n", {"a"}},
        {"all_zero_tile_log10_y", "[[layer]]\nmark = \"tile\"\naes = { x = \"A2:A3\", y = \"B2:B3\", z = \"C2:C3\" }\n"
                                  "[scale_y_log10]\n",
         "x,y,z\n1,0,5\n2,0,6\n", {}},
        {"negative_boxplot_sqrt_y", "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                                    "[scale_y_sqrt]\n",
         "g,v\na,-1\na,-4\na,-9\n", {"a"}},
        {"negative_annotated_points_sqrt_x",
         "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3\", y = \"B2:B3\" }\n[[layer]]\nmark = \"annotate\"\n"
         "x = -2\ny = 1.5\nlabel = \"note\"\n[scale_x_sqrt]\n",
         "x,y\n-1,1\n-4,2\n", {"note"}},
        {"blank_rows_tile_log10_x", "[[layer]]\nmark = \"tile\"\naes = { x = \"A2:A3\", y = \"B2:B3\", z = \"C2:C3\" }\n"
                                    "[scale_x_log10]\n",
         "x,y,z\n,,\n,,\n", {}},
        {"blank_rows_boxplot_log10_y", "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A3\", y = \"B2:B3\" }\n"
                                       "[[layer]]\nmark = \"annotate\"\nx = 0\ny = 0\nlabel = \"note\"\n[scale_y_log10]\n",
         "x,y\n,\n,\n", {"note"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = log_axes_render(std::string("[plot]\ntitle = \"Sales\"\n") + c.layers, c.csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<std::string> bad;
        std::string shown;
        for (const pugi::xpath_node& n : doc.select_nodes("//*")) {
            for (const pugi::xml_attribute& a : n.node().attributes()) {
                std::string v = a.value();
                std::transform(v.begin(), v.end(), v.begin(), [](unsigned char ch) { return std::tolower(ch); });
                if (v.find("nan") != std::string::npos || v.find("inf") != std::string::npos) {
                    bad.push_back(std::string(n.node().name()) + " " + a.name() + "=\"" + a.value() + "\"");
                }
            }
            if (std::string_view(n.node().name()) == "text" || std::string_view(n.node().name()) == "tspan") {
                shown += std::string(n.node().child_value()) + "\n";
            }
        }
        EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
        EXPECT_NE(shown.find("Sales\n"), std::string::npos) << shown;
        for (const std::string& text : c.texts) EXPECT_NE(shown.find(text + "\n"), std::string::npos) << text;
        EXPECT_EQ(svg_shapes::panels(doc).size(), 1u);
    }
}

// A histogram on a square-root or log10 x axis draws each bin between its
// own edges: 1, 4, 16, 64, 100 in five bins of 19.8 (edges 1, 20.8, 40.6,
// 60.4, 80.2, 100) on a square-root axis, and 1, 10, 100, 1000 in three
// bins of 333 on a log10 axis; each bar spans the pixels of its edges, less
// half the one-pixel gap on each side. Empty bins draw nothing.
TEST(LogAxesRender, HistogramBinsSpanTheirEdgesOnTransformedAxes) {
    struct Case {
        const char* scale;
        const char* csv;
        int bins;
        std::vector<std::pair<double, double>> edges;  // the drawn bins
        const char* tick_a;                             // two ticks that fix the axis
        const char* tick_b;
        double (*forward)(double);    // a data value to the axis's units
        double (*tick_axis)(double);  // a tick's label to the axis's units
    };
    const auto root = [](double v) { return std::sqrt(v); };
    const auto decade = [](double v) { return std::log10(v); };
    const auto same = [](double v) { return v; };
    const Case cases[] = {
        {"scale_x_sqrt", "v\n1\n4\n16\n64\n100\n", 5, {{1, 20.8}, {60.4, 80.2}, {80.2, 100}}, "4", "8", +root,
         +same},
        {"scale_x_log10", "v\n1\n10\n100\n1000\n", 3, {{1, 334}, {667, 1000}}, "10", "100", +decade,
         +decade},
    };
    for (const Case& c : cases) {
        const std::string svg = svg_shapes::render(std::string("[[layer]]\nmark = \"histogram\"\naes = { x = \"A2:A6\" }\nbins = ") +
                                                       std::to_string(c.bins) + "\n[" + c.scale + "]\n",
                                                   c.csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str())) << c.scale;
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        double at_a = NAN, at_b = NAN;
        for (const auto& t : bottom) {
            if (t.label == c.tick_a) at_a = t.at;
            if (t.label == c.tick_b) at_b = t.at;
        }
        ASSERT_TRUE(std::isfinite(at_a) && std::isfinite(at_b)) << c.scale;
        const double axis_a = c.tick_axis(std::stod(c.tick_a)), axis_b = c.tick_axis(std::stod(c.tick_b));
        const double per = (at_b - at_a) / (axis_b - axis_a);
        const auto pixel = [&](double v) { return at_a + (c.forward(v) - axis_a) * per; };
        const std::vector<svg_shapes::Box> bars = svg_shapes::filled_rects(doc, "#0072b2");
        ASSERT_EQ(bars.size(), c.edges.size()) << c.scale;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            EXPECT_NEAR(bars[i].left, pixel(c.edges[i].first) + 0.5, 0.01) << c.scale << " bin " << i;
            EXPECT_NEAR(bars[i].right, pixel(c.edges[i].second) - 0.5, 0.01) << c.scale << " bin " << i;
        }
    }
}

}  // namespace
}  // namespace plotdsl
