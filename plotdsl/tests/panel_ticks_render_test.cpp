// The tick labels of rendered plots, read back from the SVG: a faceted
// plot's panels label their axes as a single panel does, with category
// names, dates, the data values of a reversed axis and the decades of a log
// axis, never with the frame's raw numbers; a secondary y axis of a
// reversed or log10 plot labels its values too, and the primary y axis
// spans only the layers drawn against it; a tick at zero is labelled as
// zero, without a sign or a residue of the step's sums; the categories,
// dates and times of a reversed axis stand at their marks.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "plotdsl/builder/plot_build.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

struct TickTexts {
    std::vector<std::string> bottom;
    std::vector<std::string> side;
    std::vector<double> side_at;
};

TickTexts tick_texts(const std::string& svg) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(svg.c_str()));
    std::vector<svg_shapes::Tick> bottom, side;
    svg_shapes::ticks(doc, bottom, side);
    TickTexts out;
    for (const auto& t : bottom) out.bottom.push_back(t.label);
    for (const auto& t : side) {
        out.side.push_back(t.label);
        out.side_at.push_back(t.at);
    }
    return out;
}

constexpr const char* kFacetCategoryCsv = "cat,y,g\nb,1,p\na,2,q\nc,3,p\nb,4,q\na,5,p\n";
constexpr const char* kFacetDateCsv = "d,y\n2024-01-01,10\n2024-02-15,20\n2024-03-31,30\n";
constexpr const char* kFacetNumberCsv = "x,y\n1,0\n10,10\n100,100\n3,-5\n";

TEST(PanelTicksRender, FacetPanelsLabelTheirAxesLikeASinglePanel) {
    struct Case {
        const char* name;
        const char* document;  // "[facet]" is appended for the faceted form
        const char* csv;
        std::vector<std::string> bottom;
        std::vector<std::string> side;  // empty: not checked
    };
    const Case cases[] = {
        {"category_x_by_row", "[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A6\", y = \"B2:B6\" }\n",
         kFacetCategoryCsv, {"b", "a", "c", "b", "a"}, {}},
        {"category_y", "[[layer]]\nmark = \"points\"\naes = { x = \"B2:B6\", y = \"A2:A6\" }\n",
         kFacetCategoryCsv, {"1", "2", "3", "4", "5"}, {"b", "a", "c"}},
        {"dates", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n", kFacetDateCsv,
         {"Jan 2024", "Feb 2024", "Mar 2024", "Apr 2024"}, {"10", "15", "20", "25", "30"}},
        {"reversed_y", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n[scale_y_reverse]\n",
         kFacetNumberCsv, {}, {"0", "20", "40", "60", "80", "100"}},
        {"log10_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n[scale_x_log10]\n",
         kFacetNumberCsv, {"1", "10", "100"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TickTexts single = tick_texts(svg_shapes::render(c.document, c.csv));
        const TickTexts faceted = tick_texts(svg_shapes::render(std::string(c.document) + "[facet]\n", c.csv));
        if (!c.bottom.empty()) {
            EXPECT_EQ(single.bottom, c.bottom);
            EXPECT_EQ(faceted.bottom, c.bottom);
        }
        if (!c.side.empty()) {
            if (std::string(c.name) == "reversed_y") {
                // A reversed axis: the smallest value stands highest.
                ASSERT_EQ(faceted.side_at.size(), c.side.size());
                EXPECT_LT(faceted.side_at.front(), faceted.side_at.back());
            }
            EXPECT_EQ(single.side, c.side);
            EXPECT_EQ(faceted.side, c.side);
        }
    }
}

// A date axis fixed by limits written as dates spans exactly them: January
// 2024 (day numbers 19723 to 19753) over data from the 10th to the 20th
// shows the days 1, 7, ... 31, every sixth day of the 30-day span.
TEST(PanelTicksRender, DateLimitsWrittenAsDatesFixTheAxis) {
    const char* csv = "d,v\n2024-01-10,1\n2024-01-15,2\n2024-01-20,3\n";
    const std::vector<std::string> january{"Jan 01", "Jan 07", "Jan 13", "Jan 19", "Jan 25", "Jan 31"};
    for (const char* limits : {"[\"2024-01-01\", \"2024-01-31\"]", "[2024-01-01, 2024-01-31]", "[19723, 19753]"}) {
        SCOPED_TRACE(limits);
        const std::string document = std::string("[[layer]]\nmark = \"line\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                                                 "[scale.x]\ntype = \"date\"\nlimits = ") +
                                     limits + "\n";
        EXPECT_EQ(tick_texts(svg_shapes::render(document, csv)).bottom, january);
    }
}

// Date limits far beyond the calendar (day numbers of 1e16, where one day
// no longer moves a sum) draw the plot without date ticks: the day walk
// never ended and the plot was never drawn.
TEST(PanelTicksRender, DateLimitsBeyondTheCalendarDrawNoDates) {
    const char* csv = "d,v\n2024-01-10,1\n2024-01-15,2\n2024-01-20,3\n";
    for (const char* limits : {"[1e16, 10000000000000004.0]", "[-10000000000000004.0, -1e16]"}) {
        SCOPED_TRACE(limits);
        const std::string document = std::string("[[layer]]\nmark = \"line\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                                                 "[scale.x]\ntype = \"date\"\nlimits = ") +
                                     limits + "\n";
        const TickTexts ticks = tick_texts(svg_shapes::render(document, csv));
        EXPECT_TRUE(ticks.bottom.empty()) << ::testing::PrintToString(ticks.bottom);
        EXPECT_EQ(ticks.side, (std::vector<std::string>{"1", "1.5", "2", "2.5", "3"}));
    }
}

// A discrete x scale's `limits` give the category order: the categories are
// drawn and named in it, each bar over its own label with its own height;
// categories it does not list follow in the order of the data.
TEST(PanelTicksRender, DiscreteLimitsOrderTheCategories) {
    const char* csv = "cat,y\nb,2\na,1\nc,3\nb,4\n";
    struct Case {
        const char* mark;
        const char* scale;
        std::vector<std::string> bottom;
        std::vector<double> heights;  // bars, left to right, as values
    };
    const Case cases[] = {
        {"bars", "", {"b", "a", "c", "b"}, {2, 1, 3, 4}},
        {"bars", "[scale.x]\ntype = \"discrete\"\nlimits = [\"c\", \"a\", \"b\"]\n", {"c", "a", "b", "b"}, {3, 1, 2, 4}},
        {"bars", "[scale_x_discrete]\nlimits = [\"c\"]\n", {"c", "b", "a", "b"}, {3, 2, 1, 4}},
        {"boxplot", "[scale_x_discrete]\nlimits = [\"c\", \"a\", \"b\"]\n", {"c", "a", "b"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mark) + " " + c.scale);
        const std::string svg = svg_shapes::render(std::string("[[layer]]\nmark = \"") + c.mark +
                                                       "\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n" + c.scale,
                                                   csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::vector<std::string> labels;
        for (const auto& t : bottom) labels.push_back(t.label);
        EXPECT_EQ(labels, c.bottom);
        if (c.heights.empty()) continue;
        const std::vector<svg_shapes::Box> bars = svg_shapes::filled_rects(doc, "#0072b2");
        ASSERT_EQ(bars.size(), c.heights.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            EXPECT_NEAR((bars[i].left + bars[i].right) / 2, bottom[i].at, 0.01) << i;
            // Heights in proportion to the values, against the first bar.
            EXPECT_NEAR((bars[i].bottom - bars[i].top) / (bars[0].bottom - bars[0].top), c.heights[i] / c.heights[0],
                        1e-4)
                << i;
        }
    }
}

// An axis labelled by a named format reads each tick apart: revenue from
// 1.0M to 1.2M in "compact" steps of 50K, and shares of a few hundredths
// of a per cent in "percent", show the digits that tell them apart.
TEST(PanelTicksRender, FormattedTicksReadApart) {
    struct Case {
        const char* format;
        const char* csv;
        std::vector<std::string> side;  // bottom to top
    };
    const Case cases[] = {
        {"compact", "x,y\n1,1000000\n2,1200000\n", {"1.00M", "1.05M", "1.10M", "1.15M", "1.20M"}},
        {"percent", "x,y\n1,0.0001\n2,0.0005\n", {"0.01%", "0.02%", "0.03%", "0.04%", "0.05%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string document = std::string("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3\", y = \"B2:B3\" }\n"
                                                 "[y_axis]\nlabels_format = \"") +
                                     c.format + "\"\n";
        TickTexts ticks = tick_texts(svg_shapes::render(document, c.csv));
        std::vector<std::pair<double, std::string>> side;
        for (std::size_t i = 0; i < ticks.side.size(); ++i) side.emplace_back(-ticks.side_at[i], ticks.side[i]);
        std::sort(side.begin(), side.end());
        std::vector<std::string> labels;
        for (const auto& [at, label] : side) labels.push_back(label);
        EXPECT_EQ(labels, c.side);
    }
}

// Date labels up the side fit on the canvas: the room left of the panel was
// measured by the day numbers' labels, so "03 January 2024" (15 bytes,
// about 99 pixels at 12 pixels) ran off the left edge from a panel edge at
// 55 pixels. Each label, anchored at its end, must start at 0 or later.
TEST(PanelTicksRender, DateLabelsUpTheSideFitOnTheCanvas) {
    const char* formats[] = {"%d %B %Y", "%A %d %B"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n"
                        "[scale.y]\ntype = \"date\"\nlabels_format = \"") +
                format + "\"\n",
            "x,y\n1,2024-01-01\n2,2024-01-05\n3,2024-01-09\n4,2024-01-12\n");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::size_t side = 0;
        for (const pugi::xpath_node& n : doc.select_nodes("//text")) {
            const pugi::xml_node t = n.node();
            if (std::string(t.attribute("text-anchor").value()) != "end" ||
                std::string(t.attribute("dominant-baseline").value()) != "middle")
                continue;
            ++side;
            const std::string label = t.child_value();
            const double width = 0.55 * 12 * static_cast<double>(label.size());
            EXPECT_GE(svg_shapes::num(t, "x") - width, 0.0) << label;
        }
        EXPECT_GE(side, 3u);
    }
}

// A tick off zero is never labelled as zero: ticks at -0.001, 0 and 0.001
// under a two-decimal format read -0.00, 0 and 0.00 (three different texts,
// so they were not widened); they take the decimals that name them.
TEST(PanelTicksRender, TicksOffZeroAreNotLabelledZero) {
    struct Case {
        const char* format;
        std::vector<std::string> side;  // bottom to top
    };
    // y -0.0015 .. 0.0015 padded 5 %, three breaks: a step of 0.001.
    const Case cases[] = {
        {"comma", {"-0.001", "0", "0.001"}},
        {"si", {"-0.001", "0", "0.001"}},
        {"compact", {"-0.001", "0", "0.001"}},
        {"money", {"-0.001", "0", "0.001"}},
        // Formats whose labels already tell the ticks apart keep them.
        {"percent", {"-0.1%", "0.0%", "0.1%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string document = std::string("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3\", y = \"B2:B3\" }\n"
                                                 "[y_axis]\nn_breaks = 3\nlabels_format = \"") +
                                     c.format + "\"\n";
        TickTexts ticks = tick_texts(svg_shapes::render(document, "x,y\n1,-0.0015\n2,0.0015\n"));
        std::vector<std::pair<double, std::string>> side;
        for (std::size_t i = 0; i < ticks.side.size(); ++i) side.emplace_back(-ticks.side_at[i], ticks.side[i]);
        std::sort(side.begin(), side.end());
        std::vector<std::string> labels;
        for (const auto& [at, label] : side) labels.push_back(label);
        EXPECT_EQ(labels, c.side);
    }
}

// A facet over a column of more levels than a plot draws panels (numbers
// faceted by mistake) fails with a message instead of drawing hundreds of
// unreadable panels; 400 levels still draw, one strip each.
TEST(PanelTicksRender, AFacetOfTooManyLevelsFailsWithAMessage) {
    const auto csv_of = [](int rows) {
        std::string csv = "x,y\n";
        for (int i = 1; i <= rows; ++i) csv += std::to_string(i) + "," + std::to_string(i % 7) + "\n";
        return csv;
    };
    const auto document = [](int rows) {
        return "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A" + std::to_string(rows + 1) + "\", y = \"B2:B" +
               std::to_string(rows + 1) + "\" }\n[facet_wrap]\nfacets = \"x\"\n";
    };
    auto many = build_plot_document(document(401), CsvSource::parse(csv_of(401)));
    ASSERT_FALSE(many);
    EXPECT_EQ(many.message(),
              "plot_build: the facet makes 401 panels, too many to draw (at most 400); facet by a column of fewer levels");
    auto grid = build_plot_document("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A61\", y = \"B2:B61\" }\n"
                                    "[facet_grid]\nrows = \"x\"\ncols = \"y\"\n",
                                    CsvSource::parse(csv_of(60)));
    ASSERT_FALSE(grid);  // 60 x 7 levels
    EXPECT_EQ(grid.message(),
              "plot_build: the facet makes 420 panels, too many to draw (at most 400); facet by a column of fewer levels");
    auto most = build_plot_document(document(400), CsvSource::parse(csv_of(400)));
    ASSERT_TRUE(most) << most.message();
    std::size_t strips = 0;
    for (const Primitive& p : most->primitives) {
        if (const auto* r = std::get_if<prim::Rect>(&p); r && r->fill == std::optional<std::string>("#eeeeee")) ++strips;
    }
    EXPECT_EQ(strips, 400u);
}

// Ticks closer together than the default label's rounding are labelled
// with as many more decimals as tell them apart; every tick reads
// differently from its neighbours.
TEST(PanelTicksRender, CloseSetTicksReadApart) {
    struct Case {
        const char* name;
        const char* csv;
        std::vector<std::string> bottom;  // empty: not checked
        std::vector<std::string> side;    // empty: not checked
    };
    const Case cases[] = {
        // y 12345 .. 12360 padded 5 %: a step of 5, shown in thousands.
        {"thousands", "x,y\n1,12345\n2,12350\n3,12360\n", {}, {"12.345K", "12.35K", "12.355K", "12.36K"}},
        // x 100000 .. 100002 padded by 0.6: a step of 0.5.
        {"half_steps", "x,y\n100000,1\n100001,2\n100002,3\n",
         {"99.9995K", "100K", "100.0005K", "100.001K", "100.0015K", "100.002K", "100.0025K"}, {}},
        // y 1.001e-4 .. 1.003e-4: a step of 5e-8 in the exponent form.
        {"exponents", "x,y\n1,0.0001001\n2,0.0001002\n3,0.0001003\n", {},
         {"1.0010e-4", "1.0015e-4", "1.0020e-4", "1.0025e-4", "1.0030e-4"}},
        // Labels that already differ keep the usual rounding.
        {"apart", "x,y\n1,10000\n2,20000\n3,30000\n", {}, {"10K", "15K", "20K", "25K", "30K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TickTexts ticks = tick_texts(
            svg_shapes::render("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n", c.csv));
        if (!c.bottom.empty()) EXPECT_EQ(ticks.bottom, c.bottom);
        if (!c.side.empty()) EXPECT_EQ(ticks.side, c.side);
    }
}

// Data of a tiny or a huge scale is labelled with its own values: picosecond
// data drew a y axis without a single tick (every value rounded to 0, off
// the axis), and masses of stars in kilograms read 9223372036854775807T at
// every tick.
TEST(PanelTicksRender, TinyAndHugeDataNameTheirValues) {
    struct Case {
        const char* name;
        const char* csv;
        std::vector<std::string> side;
    };
    const Case cases[] = {
        // y 3e-12 .. 8e-12 padded 5 %: 2.75e-12 .. 8.25e-12, a step of 1e-12.
        {"picoseconds", "x,y\n1,3e-12\n2,5e-12\n3,8e-12\n",
         {"3.00e-12", "4.00e-12", "5.00e-12", "6.00e-12", "7.00e-12", "8.00e-12"}},
        // y 1e31 .. 3e31 padded 5 %: 9e30 .. 3.1e31, a step of 5e30.
        {"kilograms", "x,y\n1,1e31\n2,2e31\n3,3e31\n",
         {"10000000000000000000T", "15000000000000000000T", "20000000000000000000T", "25000000000000000000T",
          "30000000000000000000T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TickTexts ticks = tick_texts(
            svg_shapes::render("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n", c.csv));
        EXPECT_EQ(ticks.side, c.side);
    }
}

// A tick label rotation that is no angle (nan, or beyond the float range)
// leaves the labels unrotated: they were drawn at x = "NaN", so the axis
// showed none. The plot is the one without the setting, byte for byte.
TEST(PanelTicksRender, ARotationThatIsNoAngleLeavesTheLabelsUpright) {
    struct Case {
        const char* name;
        const char* document;  // "%R" stands where the rotation goes
        const char* csv;
    };
    const Case cases[] = {
        {"continuous_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale.x]\n%R",
         "x,y\n1,1\n2,2\n3,3\n"},
        {"date_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale.x]\ntype = \"date\"\n%R",
         "d,y\n2024-01-01,1\n2024-01-15,2\n2024-01-31,3\n"},
        {"discrete_y", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale.y]\ntype = \"discrete\"\n%R",
         "x,c\n1,a\n2,b\n3,c\n"},
        {"secondary_y", "[[layer]]\nmark = \"line\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\ny_axis = 2\n[scale.y2]\n%R",
         "x,y\n1,1\n2,2\n3,3\n"},
    };
    for (const Case& c : cases) {
        const std::string document = c.document;
        const std::size_t at = document.find("%R");
        const std::string upright = svg_shapes::render(document.substr(0, at), c.csv);
        ASSERT_NE(upright.find("<text"), std::string::npos) << c.name;
        for (const char* rotation : {"nan", "-nan", "inf", "-inf", "1e40"}) {
            SCOPED_TRACE(std::string(c.name) + " " + rotation);
            const std::string svg = svg_shapes::render(
                document.substr(0, at) + "labels_rotation = " + rotation + "\n" + document.substr(at + 2), c.csv);
            EXPECT_EQ(svg.find("NaN"), std::string::npos);
            EXPECT_EQ(svg, upright);
        }
    }
}

// Date-times within a day are labelled by the clock; over more than a day
// by the calendar, never with one clock time repeated at every midnight.
TEST(PanelTicksRender, DateTimesOverDaysShowTheirDates) {
    struct Case {
        const char* name;
        const char* csv;
        std::vector<std::string> bottom;
    };
    const Case cases[] = {
        // 06:00 .. 12:00 padded by 0.6 of the 3-hour gap: two-hour steps.
        {"one_morning", "d,v\n2024-01-01 06:00,1\n2024-01-01 09:00,2\n2024-01-01 12:00,3\n",
         {"06:00", "08:00", "10:00", "12:00"}},
        // Jan 1 08:30 .. Jan 4 17:45 padded by 0.6 of the shorter gap: one
        // tick a day.
        {"four_days", "d,v\n2024-01-01 08:30,1\n2024-01-02 12:00,2\n2024-01-04 17:45,3\n",
         {"Jan 01", "Jan 02", "Jan 03", "Jan 04", "Jan 05"}},
        // Jan 1 .. Mar 31, padded by some 27 days: one tick a month.
        {"three_months", "d,v\n2024-01-01 08:30,1\n2024-02-15 12:00,2\n2024-03-31 17:45,3\n",
         {"Jan 2024", "Feb 2024", "Mar 2024", "Apr 2024"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* document = "[[layer]]\nmark = \"line\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n";
        EXPECT_EQ(tick_texts(svg_shapes::render(document, c.csv)).bottom, c.bottom);
        EXPECT_EQ(tick_texts(svg_shapes::render(std::string(document) + "[facet]\n", c.csv)).bottom, c.bottom);
    }
}

TEST(PanelTicksRender, EachFacetPanelNamesTheCategoriesOfItsOwnRows) {
    auto spec = plot_parse("[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A6\", y = \"B2:B6\", grp = \"C2:C6\" }\n");
    ASSERT_TRUE(spec) << spec.message();
    spec->facet = FacetWrap{2, std::nullopt, {"grp"}, false};
    auto built = plot_build(*spec, CsvSource::parse(kFacetCategoryCsv));
    ASSERT_TRUE(built) << built.message();
    // Panel p holds b, c, a; panel q holds a, b.
    const std::vector<std::string> expected = {"b", "c", "a", "a", "b"};
    EXPECT_EQ(tick_texts(plot_to_svg(*built)).bottom, expected);
}

TEST(PanelTicksRender, SecondaryAxisOfATransformedPlotLabelsItsValues) {
    struct Case {
        const char* name;
        const char* transform;
        const char* csv;
        std::vector<std::string> labels;  // the right axis's, top to bottom or bottom to top
    };
    const Case cases[] = {
        // Reversed: the smallest value stands highest.
        {"reverse", "[scale_y_reverse]\n", "x,y,z\n1,10,100\n2,20,200\n3,30,300\n",
         {"100", "150", "200", "250", "300"}},
        // Log10: one label per decade, from the lowest up.
        {"log10", "[scale_y_log10]\n", "x,y,z\n1,10,10\n2,20,100\n3,30,1000\n", {"10", "100", "1K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                        "[[layer]]\nmark = \"line\"\ny_axis = 2\naes = { x = \"A2:A4\", y = \"C2:C4\" }\n"
                        "[scale.y2]\nlabel = \"Z\"\n") +
                c.transform,
            c.csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        // The right axis's labels start at the axis and stand beside their tick.
        std::vector<std::string> labels;
        std::vector<double> at;
        for (const pugi::xpath_node& n :
             doc.select_nodes("//text[@text-anchor='start'][@dominant-baseline='middle']")) {
            labels.push_back(n.node().child_value());
            at.push_back(svg_shapes::num(n.node(), "y"));
        }
        ASSERT_EQ(labels, c.labels);
        // The line's first point (the first z) stands at the first label, its
        // last at the last label.
        std::vector<svg_shapes::Point> line;
        svg_shapes::vertices(doc, "//polyline", line);
        ASSERT_EQ(line.size(), 3u);
        EXPECT_NEAR(at.front(), line.front().second, 0.5);
        EXPECT_NEAR(at.back(), line.back().second, 0.5);
    }
}

TEST(PanelTicksRender, PrimaryAxisSpansOnlyItsOwnLayersBesideASecondaryAxis) {
    // Points of y 10 to 30 on the primary axis, bars of 100 to 300 (reaching
    // x = 5) on y2: the primary axis keeps the points' range, not the bars'
    // and not their zero; the x axis still spans both layers.
    const std::string svg = svg_shapes::render(
        "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
        "[[layer]]\nmark = \"bars\"\ny_axis = 2\naes = { x = \"D2:D4\", y = \"C2:C4\" }\n"
        "[scale.y2]\nlabel = \"Z\"\n",
        "x,y,z,w\n1,10,100,3\n2,20,200,4\n3,30,300,5\n");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    std::vector<svg_shapes::Tick> bottom, side;
    svg_shapes::ticks(doc, bottom, side);
    std::vector<std::string> side_labels;
    for (const auto& t : side) side_labels.push_back(t.label);
    const std::vector<std::string> expected = {"10", "15", "20", "25", "30"};
    EXPECT_EQ(side_labels, expected);
    ASSERT_FALSE(bottom.empty());
    EXPECT_EQ(bottom.back().label, "5");
    // Each point stands at its own label: y = 10 at "10", y = 30 at "30".
    std::vector<svg_shapes::Point> points;
    svg_shapes::circle_centres(doc, points);
    ASSERT_EQ(points.size(), 3u);
    ASSERT_EQ(side.size(), 5u);
    EXPECT_NEAR(points.front().second, side.front().at, 0.5);
    EXPECT_NEAR(points.back().second, side.back().at, 0.5);
}

TEST(PanelTicksRender, ATickAtZeroIsLabelledAsZero) {
    struct Case {
        const char* name;
        const char* csv;
        const char* scale;  // the [scale.y] table's lines
        std::vector<std::string> side;
    };
    const char* across = "x,y\n1,-0.3\n2,0.3\n";
    const Case cases[] = {
        // A step walked up from -0.3 crosses zero.
        {"step_default", across, "breaks_by = 0.1\n", {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}},
        {"step_percent", across, "breaks_by = 0.1\nlabels_format = \"percent\"\n",
         {"-30.0%", "-20.0%", "-10.0%", "0.0%", "10.0%", "20.0%", "30.0%"}},
        {"step_comma", across, "breaks_by = 0.1\nlabels_format = \"comma\"\n",
         {"-0.30", "-0.20", "-0.10", "0", "0.10", "0.20", "0.30"}},
        {"step_dollar", across, "breaks_by = 0.1\nlabels_format = \"dollar\"\n",
         {"-$0.30", "-$0.20", "-$0.10", "$0.00", "$0.10", "$0.20", "$0.30"}},
        // The nice steps of the default generator reach zero from below.
        {"nice_percent", "x,y\n1,-0.7\n2,0.3\n", "labels_format = \"percent\"\n",
         {"-60.0%", "-40.0%", "-20.0%", "0.0%", "20.0%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3\", y = \"B2:B3\" }\n[scale.y]\n") + c.scale,
            c.csv);
        EXPECT_EQ(tick_texts(svg).side, c.side);
    }
}

TEST(PanelTicksRender, CategoriesAndDatesOfAReversedAxisStandAtTheirMarks) {
    const char* csv = "c,y\na,1\nb,2\nc,3\n";
    const std::vector<std::string> expected = {"a", "b", "c"};
    {
        SCOPED_TRACE("bars over a reversed x");
        const std::string svg = svg_shapes::render(
            "[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_x_reverse]\n", csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        const std::vector<svg_shapes::Box> bars = svg_shapes::filled_rects(doc, "#0072b2");
        ASSERT_EQ(bars.size(), 3u);
        ASSERT_EQ(bottom.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(bottom[i].label, expected[i]);
            EXPECT_NEAR(bottom[i].at, (bars[i].left + bars[i].right) / 2, 0.5) << i;
        }
        // Reversed: a stands rightmost.
        EXPECT_GT(bottom[0].at, bottom[2].at);
    }
    {
        SCOPED_TRACE("points over a reversed y");
        const std::string svg = svg_shapes::render(
            "[[layer]]\nmark = \"points\"\naes = { x = \"B2:B4\", y = \"A2:A4\" }\n[scale_y_reverse]\n", csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::vector<svg_shapes::Point> points;
        svg_shapes::circle_centres(doc, points);
        ASSERT_EQ(points.size(), 3u);
        ASSERT_EQ(side.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(side[i].label, expected[i]);
            EXPECT_NEAR(side[i].at, points[i].second, 0.5) << i;
        }
    }
    struct DateCase {
        const char* name;
        const char* csv;
        std::vector<std::string> labels;  // left to right
        // The labels at the first and at the last data row's mark.
        const char* first;
        const char* last;
    };
    const DateCase dates[] = {
        {"dates", "d,y\n2024-01-01,10\n2024-02-01,20\n2024-04-01,30\n",
         {"Apr 2024", "Mar 2024", "Feb 2024", "Jan 2024"}, "Jan 2024", "Apr 2024"},
        {"times", "t,y\n06:00,1\n09:30,2\n12:00,3\n", {"12:00", "10:00", "08:00", "06:00"}, "06:00", "12:00"},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.name);
        const std::string svg = svg_shapes::render(
            "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_x_reverse]\n", c.csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::sort(bottom.begin(), bottom.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
        std::vector<std::string> labels;
        for (const auto& t : bottom) labels.push_back(t.label);
        EXPECT_EQ(labels, c.labels);
        std::vector<svg_shapes::Point> points;
        svg_shapes::circle_centres(doc, points);
        ASSERT_EQ(points.size(), 3u);
        for (const auto& t : bottom) {
            if (t.label == c.first) EXPECT_NEAR(t.at, points.front().first, 0.5);
            if (t.label == c.last) EXPECT_NEAR(t.at, points.back().first, 0.5);
        }
    }
}

}  // namespace
}  // namespace plotdsl
