// Plots built from a CSV text the way the application builds them
// (build_plot_document over the cells) and written as SVG, their geometry
// read back and held against values worked out by hand: bar widths at the
// far ends of the number range, contours of a grid among scattered rows,
// series of more groups than the palette has colours, spokes drawn from
// their angle and radius, streams centred on the axes, a beeswarm over
// number categories, lines, curves, areas and ribbons that leave a zoomed
// panel, bars and points dodged side by side within the band of their x,
// points jittered around it, bars stacked by their position as stacked bars
// are, or as shares of 1, tile grids over repeated text categories, their
// cells on the ticks of their values as heatmap bins are, amounts among
// which a word was typed, and intervals drawn between the bounds they are
// mapped to.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

// The SVG of a plot document over `csv`, parsed.
void render(const std::string& toml, const std::string& csv, pugi::xml_document& doc) {
    const CsvSource source = CsvSource::parse(csv);
    auto built = build_plot_document(toml, source);
    ASSERT_TRUE(built) << built.message();
    ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
}

double attr(const pugi::xml_node& node, const char* name) { return node.attribute(name).as_double(); }

TEST(MarkValuesRender, BarWidthsHoldForStepsBeyondSinglePrecision) {
    // Three rows one step apart, x from 1e300 to 3e300: single precision
    // holds neither the step nor the domain, yet each body or bar is its
    // layer's share of the pixels between two neighbouring rows, as it is
    // for x from 1 to 3.
    for (const char* scale : {"e300", "e38", ""}) {
        std::string csv = "x,o,h,l,c\n";
        for (int i = 1; i <= 3; ++i) {
            csv += std::to_string(i) + scale + "," + std::to_string(10 + i) + "," + std::to_string(20 + i) + ",1," +
                   std::to_string(12 + 2 * i) + "\n";
        }
        pugi::xml_document candles;
        render("[[layer]]\nmark = \"candlestick\"\n"
               "aes = { x = \"A2:A4\", open = \"B2:B4\", high = \"C2:C4\", low = \"D2:D4\", close = \"E2:E4\" }\n",
               csv, candles);
        std::vector<double> wicks, bodies;
        for (const pugi::xpath_node& g : candles.select_nodes("//g[starts-with(@id, 'g-')]")) {
            wicks.push_back(attr(g.node().child("line"), "x1"));
            const pugi::xml_node body = g.node().child("rect");
            const double width = attr(body, "width");
            bodies.push_back(width);
            EXPECT_NEAR(attr(body, "x") + width / 2, wicks.back(), 1e-3) << scale;
        }
        ASSERT_EQ(wicks.size(), 3u) << scale;
        const double step = wicks[1] - wicks[0];
        EXPECT_GT(step, 50) << scale;
        EXPECT_NEAR(wicks[2] - wicks[1], step, 1e-3) << scale;
        for (double w : bodies) EXPECT_NEAR(w, 0.6 * step, 1e-3) << scale;

        pugi::xml_document bars;
        render("[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n", csv, bars);
        std::vector<double> lefts, widths;
        for (const pugi::xpath_node& g : bars.select_nodes("//g[starts-with(@id, 'g-')]/rect")) {
            lefts.push_back(attr(g.node(), "x"));
            widths.push_back(attr(g.node(), "width"));
        }
        ASSERT_EQ(widths.size(), 3u) << scale;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(widths[i]) && widths[i] > 0 && widths[i] < step) << scale << " " << widths[i];
            EXPECT_NEAR(widths[i], widths[0], 1e-3) << scale;
        }
        EXPECT_NEAR(lefts[1] - lefts[0], step, 1e-3) << scale;
    }
}

TEST(MarkValuesRender, ContourOfAGridAmongManyScatteredRowsIsDrawn) {
    // A 3 x 3 grid with z = x + y, and 70,000 rows scattered beyond it
    // whose x and y values are all distinct, so the grid of distinct values
    // has some 4.9e9 nodes of which only the rows' own are set. The
    // scattered rows form no cell; the small grid gives one line per level
    // (z = 0.8, 1.6, 2.4 and 3.2).
    std::string csv = "x,y,z\n";
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            csv += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + y) + "\n";
        }
    }
    constexpr int kScattered = 70000;
    for (int i = 0; i < kScattered; ++i) {
        // Distinct x and y per row, in a different order each.
        csv += std::to_string(10 + i) + "," + std::to_string(10 + (i * 7919) % kScattered) + ",2\n";
    }
    const std::string last = std::to_string(9 + kScattered + 1);
    pugi::xml_document doc;
    render("[[layer]]\nmark = \"contour\"\nfilled = false\nlevels = 4\n"
           "aes = { x = \"A2:A" + last + "\", y = \"B2:B" + last + "\", z = \"C2:C" + last + "\" }\n",
           csv, doc);
    const pugi::xpath_node_set lines = doc.select_nodes("//polyline[@stroke='#000000']");
    ASSERT_EQ(lines.size(), 4u);
    for (const pugi::xpath_node& line : lines) {
        // A line across the grid's cells: two points or more.
        const std::string points = line.node().attribute("points").value();
        EXPECT_GE(std::count(points.begin(), points.end(), ','), 2) << points;
    }
}

TEST(MarkValuesRender, SeriesBeyondThePaletteAreDrawnApart) {
    // Ten groups over the eight palette colours: groups 0 and 8 share a
    // colour, and so do 1 and 9, yet every group is a series of its own
    // (a line of its five points).
    std::string csv = "x,y,g,lo,hi\n";
    for (int g = 0; g < 10; ++g) {
        for (int x = 0; x < 5; ++x) {
            const int y = g * 10 + x;
            csv += std::to_string(x) + "," + std::to_string(y) + ",g" + std::to_string(g) + "," +
                   std::to_string(y - 1) + "," + std::to_string(y + 1) + "\n";
        }
    }
    struct Case {
        const char* mark;
        const char* aes;
        const char* element;
    };
    for (const Case& c : {Case{"line", "x = \"A2:A51\", y = \"B2:B51\", stroke = \"C2:C51\"", "polyline"},
                          Case{"spline", "x = \"A2:A51\", y = \"B2:B51\", stroke = \"C2:C51\"", "path"},
                          Case{"ribbon", "x = \"A2:A51\", ymin = \"D2:D51\", ymax = \"E2:E51\", fill = \"C2:C51\"",
                               "polygon"}}) {
        pugi::xml_document doc;
        render(std::string("[[layer]]\nmark = \"") + c.mark + "\"\naes = { " + c.aes + " }\n", csv, doc);
        const std::string path = std::string("//") + c.element;
        const pugi::xpath_node_set series = doc.select_nodes(path.c_str());
        ASSERT_EQ(series.size(), 10u) << c.mark;
        if (std::string(c.element) != "polyline") continue;
        for (const pugi::xpath_node& line : series) {
            const std::string points = line.node().attribute("points").value();
            EXPECT_EQ(std::count(points.begin(), points.end(), ','), 5) << c.mark << " " << points;
        }
    }
}

TEST(MarkValuesRender, SpokesReachTheirOwnEnds) {
    // Spokes mapped by angle and radius end at x + r cos(angle), y + r
    // sin(angle), beyond every start, so the axes must reach those ends:
    // a spoke cut at the panel edge would lose its length. Two horizontal
    // spokes of radius 5 and 2, two vertical ones of radius 3 and 1.
    pugi::xml_document doc;
    render("[[layer]]\nmark = \"spoke\"\n"
           "aes = { x = \"A2:A5\", y = \"B2:B5\", angle = \"C2:C5\", radius = \"D2:D5\" }\n",
           "x,y,angle,radius\n0,0,0,5\n0,1,0,2\n0,2,1.5707963267948966,3\n0,3,1.5707963267948966,1\n", doc);
    std::vector<double> lengths;
    for (const pugi::xpath_node& g : doc.select_nodes("//g[starts-with(@id, 'g-')]/line")) {
        const pugi::xml_node line = g.node();
        lengths.push_back(std::hypot(attr(line, "x2") - attr(line, "x1"), attr(line, "y2") - attr(line, "y1")));
    }
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_NEAR(lengths[0] / lengths[1], 5.0 / 2.0, 1e-3);
    EXPECT_NEAR(lengths[2] / lengths[3], 3.0, 1e-3);
}

TEST(MarkValuesRender, StreamsAreCentredOnZeroWithinTheAxes) {
    // Three series of totals 4, 7, 6 and 5 at x = 0 .. 3 are stacked from
    // minus half the total, so the stream spans -3.5 to 3.5: the y axis must
    // hold all of it, with the middle of each x's stack at the tick 0. Ten
    // series over the eight palette colours stay ten bands.
    const std::vector<std::vector<int>> values = {{1, 2, 3, 2}, {2, 2, 1, 1}, {1, 3, 2, 2}};
    std::string csv = "x,y,g\n";
    for (std::size_t g = 0; g < values.size(); ++g) {
        for (std::size_t x = 0; x < 4; ++x) {
            csv += std::to_string(x) + "," + std::to_string(values[g][x]) + ",s" + std::to_string(g) + "\n";
        }
    }
    pugi::xml_document doc;
    render("[[layer]]\nmark = \"stream\"\naes = { x = \"A2:A13\", y = \"B2:B13\", fill = \"C2:C13\" }\n", csv, doc);
    const pugi::xml_node clip = doc.select_node("//clipPath/rect").node();
    const double top = attr(clip, "y"), bottom = top + attr(clip, "height");
    const pugi::xpath_node zero = doc.select_node("//text[text()='0'][@text-anchor='end']");
    ASSERT_TRUE(zero);
    const double zero_y = attr(zero.node(), "y");
    std::map<double, std::pair<double, double>> extent;  // pixel x: (highest, lowest) pixel y
    std::size_t bands = 0;
    for (const pugi::xpath_node& band : doc.select_nodes("//polygon")) {
        ++bands;
        std::istringstream in(band.node().attribute("points").value());
        std::string pair;
        while (in >> pair) {
            const std::size_t comma = pair.find(',');
            const double px = std::stod(pair.substr(0, comma)), py = std::stod(pair.substr(comma + 1));
            EXPECT_GT(py, top + 1) << pair;
            EXPECT_LT(py, bottom - 1) << pair;
            auto [it, fresh] = extent.try_emplace(px, py, py);
            it->second.first = std::min(it->second.first, py);
            it->second.second = std::max(it->second.second, py);
        }
    }
    EXPECT_EQ(bands, 3u);
    ASSERT_EQ(extent.size(), 4u);
    for (const auto& [px, span] : extent) EXPECT_NEAR((span.first + span.second) / 2, zero_y, 0.01) << px;

    std::string many = "x,y,g\n";
    for (int g = 0; g < 10; ++g) {
        for (int x = 0; x < 3; ++x) many += std::to_string(x) + ",1,g" + std::to_string(g) + "\n";
    }
    pugi::xml_document ten;
    render("[[layer]]\nmark = \"stream\"\naes = { x = \"A2:A31\", y = \"B2:B31\", fill = \"C2:C31\" }\n", many, ten);
    EXPECT_EQ(ten.select_nodes("//polygon").size(), 10u);
}

TEST(MarkValuesRender, BeeswarmOverNumberCategoriesStandsUnderItsLabels) {
    // Doses 10, 20 and 30 as the categories, and a row without a dose: each
    // dose is a column of points, named by its label on the x axis; the row
    // without one is left out.
    std::string csv = "dose,response\n";
    for (const char* dose : {"10", "20", "30"}) {
        for (const char* r : {"1", "2", "3", "2.5"}) csv += std::string(dose) + "," + r + "\n";
    }
    csv += ",4\n";
    pugi::xml_document doc;
    render("[[layer]]\nmark = \"beeswarm\"\nheader = false\naes = { x = \"A2:A14\", y = \"B2:B14\" }\n", csv, doc);
    std::vector<double> columns;
    for (const pugi::xpath_node& c : doc.select_nodes("//circle")) columns.push_back(attr(c.node(), "cx"));
    EXPECT_EQ(columns.size(), 12u);
    for (const char* dose : {"10", "20", "30"}) {
        const std::string path = std::string("//text[text()='") + dose + "']";
        const pugi::xpath_node label = doc.select_node(path.c_str());
        ASSERT_TRUE(label) << dose;
        const double x = attr(label.node(), "x");
        // The responses lie far apart, so each dose's four points stand on
        // the column's centre line.
        EXPECT_EQ(std::count_if(columns.begin(), columns.end(), [&](double cx) { return std::abs(cx - x) < 0.01; }), 4)
            << dose;
    }
}

// A line through values beyond a zoomed axis runs on out of the panel (its
// clip hides the rest) instead of along the panel's edge: y 1, 4, 16, 64,
// 100 over x 1 .. 5 with ylim 0 .. 50 crosses the top between x = 3 and 4
// where y = 50, at x = 3 + 34 / 48, and no stretch of it lies on the edge.
// A value too far out to follow breaks the line into the pieces that reach
// the panel. An area's and a ribbon's outlines do the same.
TEST(MarkValuesRender, LinesLeaveAZoomedPanelWhereTheirValuesDo) {
    struct Case {
        const char* layer;  // mark and aesthetics
        const char* limits;
        const char* csv;
        double cross_x;     // the x where the outline first crosses the panel's top
        std::size_t pieces;
    };
    const char* line = "mark = \"line\"\naes = { x = \"A2:A9\", y = \"B2:B9\" }\n";
    const char* area = "mark = \"area\"\naes = { x = \"A2:A9\", y = \"B2:B9\" }\n";
    const char* ribbon = "mark = \"ribbon\"\naes = { x = \"A2:A9\", ymin = \"C2:C9\", ymax = \"B2:B9\" }\n";
    const char* rising = "x,y,low\n1,1,0\n2,4,0\n3,16,0\n4,64,0\n5,100,0\n";
    const char* spike = "x,y,low\n1,10,0\n2,1000000000,0\n3,10,0\n";
    const Case cases[] = {
        {line, "[coord_cartesian]\nylim = [0, 50]\n", rising, 3 + 34.0 / 48, 1},
        {line, "[scale.y]\nlimits = [0, 50]\n", rising, 3 + 34.0 / 48, 1},
        // 1e9 is some 10^7 panels above: up to the top and down again.
        {line, "[coord_cartesian]\nylim = [0, 50]\n", spike, 1 + 40.0 / (1e9 - 10), 2},
        {area, "[coord_cartesian]\nylim = [0, 50]\n", rising, 3 + 34.0 / 48, 1},
        {area, "[coord_cartesian]\nylim = [0, 50]\n", spike, 1 + 40.0 / (1e9 - 10), 1},
        {ribbon, "[coord_cartesian]\nylim = [0, 50]\n", rising, 3 + 34.0 / 48, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + c.limits + c.csv);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\n") + c.layer + "[x_axis]\nbreaks_by = 1\n" + c.limits, c.csv);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        const std::vector<svg_shapes::Box> panels = svg_shapes::panels(doc);
        ASSERT_EQ(panels.size(), 1u);
        const double top = panels[0].top;
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        ASSERT_GE(bottom.size(), 2u);
        // x pixels from the ticks 1 and 2.
        const double x0 = bottom[0].at, per_x = bottom[1].at - bottom[0].at;
        const pugi::xpath_node_set shapes = doc.select_nodes("//polyline | //polygon");
        ASSERT_EQ(shapes.size(), c.pieces);
        std::vector<std::vector<svg_shapes::Point>> pieces;
        for (const pugi::xpath_node& n : shapes) {
            pieces.emplace_back();
            svg_shapes::point_list(n.node().attribute("points").value(), pieces.back());
        }
        // The first crossing of the top edge, upwards.
        bool crossed = false;
        for (const auto& piece : pieces) {
            for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
                const auto [ax, ay] = piece[i];
                const auto [bx, by] = piece[i + 1];
                EXPECT_FALSE(std::fabs(ay - top) < 0.01 && std::fabs(by - top) < 0.01) << "a stretch along the edge";
                if (!crossed && ay > top && by < top) {
                    const double x = ax + (bx - ax) * (ay - top) / (ay - by);
                    EXPECT_NEAR((x - x0) / per_x + 1, c.cross_x, 1e-3);
                    crossed = true;
                }
            }
        }
        EXPECT_TRUE(crossed);
    }
}

// Curves beyond a zoomed axis pass through their real values: a spline and
// a smoothed area through y 1 .. 100 with ylim 0 .. 50 go through the point
// (4, 64) above the panel, at 14 / 50 of the panel's height over its top,
// and no point of either is pinned to the top edge.
TEST(MarkValuesRender, CurvesLeaveAZoomedPanelThroughTheirValues) {
    for (const char* layer : {"mark = \"spline\"\n", "mark = \"area\"\nsmooth = true\n"}) {
        SCOPED_TRACE(layer);
        const std::string svg = svg_shapes::render(std::string("[[layer]]\n") + layer +
                                                       "aes = { x = \"A2:A6\", y = \"B2:B6\" }\n"
                                                       "[coord_cartesian]\nylim = [0, 50]\n",
                                                   "x,y\n1,1\n2,4\n3,16\n4,64\n5,100\n");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        const std::vector<svg_shapes::Box> panels = svg_shapes::panels(doc);
        ASSERT_EQ(panels.size(), 1u);
        const double top = panels[0].top, height = panels[0].bottom - panels[0].top;
        const pugi::xpath_node_set paths = doc.select_nodes("//path");
        ASSERT_EQ(paths.size(), 1u);
        const std::vector<svg_shapes::Point> ends = svg_shapes::path_points(paths[0].node().attribute("d").value());
        ASSERT_GE(ends.size(), 5u);
        EXPECT_NEAR(ends[3].second, top - height * 14.0 / 50, 0.01);
        for (const auto& [x, y] : ends) EXPECT_GT(std::fabs(y - top), 0.01);
    }
}

// Values at the ends of the number range beyond a zoomed axis still give
// finite pixels: no NaN or infinity is written, and the line between 1e308
// and -1e308 crosses the panel where it changes sign, halfway from x = 2
// to x = 3.
TEST(MarkValuesRender, ZoomedPanelsOverTheFarthestValuesWriteFinitePixels) {
    const char* csv = "x,y\n1,1\n2,1e308\n3,-1e308\n4,2\n";
    for (const char* mark : {"line", "area", "spline", "ribbon"}) {
        SCOPED_TRACE(mark);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\nmark = \"") + mark +
                "\"\naes = { x = \"A2:A5\", y = \"B2:B5\", ymin = \"B2:B5\", ymax = \"B2:B5\" }\n"
                "[x_axis]\nbreaks_by = 1\n[coord_cartesian]\nylim = [0, 5]\n",
            csv);
        EXPECT_EQ(svg.find("NaN"), std::string::npos);
        EXPECT_EQ(svg.find("inf"), std::string::npos);
    }
    const std::string svg = svg_shapes::render(
        "[[layer]]\nmark = \"line\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n[x_axis]\nbreaks_by = 1\n"
        "[coord_cartesian]\nylim = [0, 5]\n",
        csv);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    std::vector<svg_shapes::Tick> bottom, side;
    svg_shapes::ticks(doc, bottom, side);
    ASSERT_EQ(bottom.size(), 4u);
    const pugi::xpath_node_set lines = doc.select_nodes("//polyline");
    ASSERT_EQ(lines.size(), 3u);
    std::vector<svg_shapes::Point> middle;
    svg_shapes::point_list(lines[1].node().attribute("points").value(), middle);
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_NEAR(middle[0].first, (bottom[1].at + bottom[2].at) / 2, 0.01);
    EXPECT_NEAR(middle[1].first, (bottom[1].at + bottom[2].at) / 2, 0.01);
}

TEST(MarkValuesRender, DodgedBarsStandSideBySideInTheirBand) {
    // position = "dodge" cuts the band of each x (0.9 of one x step) into
    // one slot per group, in order of first appearance: A left of the x,
    // B right of it, and a group missing at an x leaves its slot empty.
    // Without a group column the rows of one x share its band and a row
    // alone keeps all of it. Flipped, the first slot is the lower one.
    struct Bar {
        const char* at;  // the tick label of the bar's x
        double from, to;  // its extent along the x axis, in x steps from the tick
    };
    constexpr double kHalf = 0.45;
    const std::vector<Bar> grouped = {{"2020", -kHalf, 0}, {"2020", 0, kHalf}, {"2021", -kHalf, 0},
                                      {"2021", 0, kHalf}, {"2022", -kHalf, 0}};
    struct Case {
        const char* csv;
        const char* aes;
        bool flip;
        std::vector<Bar> bars;
    };
    const char* years = "x,y,g\n2020,4,A\n2020,2,B\n2021,3,A\n2021,5,B\n2022,1,A\n";
    const std::vector<Case> cases = {
        {years, "x = \"A2:A6\", y = \"B2:B6\", fill = \"C2:C6\"", false, grouped},
        {years, "x = \"A2:A6\", y = \"B2:B6\", group = \"C2:C6\"", false, grouped},
        {"x,y,g\nQ1,4,A\nQ1,2,B\nQ2,3,A\nQ2,5,B\nQ3,1,A\n", "x = \"A2:A6\", y = \"B2:B6\", fill = \"C2:C6\"", false,
         {{"Q1", -kHalf, 0}, {"Q1", 0, kHalf}, {"Q2", -kHalf, 0}, {"Q2", 0, kHalf}, {"Q3", -kHalf, 0}}},
        {"x,y\na,1\na,2\nb,3\n", "x = \"A2:A4\", y = \"B2:B4\"", false,
         {{"a", -kHalf, 0}, {"a", 0, kHalf}, {"b", -kHalf, kHalf}}},
        {"x,y,g\nQ1,4,A\nQ1,2,B\nQ2,3,A\n", "x = \"A2:A4\", y = \"B2:B4\", fill = \"C2:C4\"", true,
         {{"Q1", -kHalf, 0}, {"Q1", 0, kHalf}, {"Q2", -kHalf, 0}}},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        render(std::string("[[layer]]\nmark = \"bars\"\nposition = \"dodge\"\naes = { ") + c.aes + " }\n" +
                   (c.flip ? "[coord_flip]\n" : ""),
               c.csv, doc);
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        const std::vector<svg_shapes::Tick>& along = c.flip ? side : bottom;
        std::map<std::string, double> tick_at;
        for (const svg_shapes::Tick& t : along) tick_at[t.label] = t.at;
        ASSERT_GE(along.size(), 2u) << c.aes;
        // One x step in pixels: the distance between neighbouring labels
        // of the bars' x.
        const double step = std::fabs(tick_at.at(c.bars[2].at) - tick_at.at(c.bars[0].at));
        std::vector<svg_shapes::Box> rects;
        for (const svg_shapes::Clipped& e : svg_shapes::clipped(doc)) {
            if (e.element == "rect") rects.push_back({e.points[0].first, e.points[0].second, e.points[1].first,
                                                      e.points[1].second});
        }
        ASSERT_EQ(rects.size(), c.bars.size()) << c.aes;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const double centre = tick_at.at(c.bars[i].at);
            if (c.flip) {
                // Larger x is higher up: the slot's pixels run the other way.
                EXPECT_NEAR(rects[i].bottom, centre - c.bars[i].from * step, 0.01) << c.aes << " bar " << i;
                EXPECT_NEAR(rects[i].top, centre - c.bars[i].to * step, 0.01) << c.aes << " bar " << i;
            } else {
                EXPECT_NEAR(rects[i].left, centre + c.bars[i].from * step, 0.01) << c.aes << " bar " << i;
                EXPECT_NEAR(rects[i].right, centre + c.bars[i].to * step, 0.01) << c.aes << " bar " << i;
            }
        }
    }
}

TEST(MarkValuesRender, BarsStackedByPositionAreStackedBars) {
    // position = "stack" on a bars layer draws what the stacked_bars mark
    // draws for the same rows, its y axis reaching the totals: upright and
    // flipped, over numbers and over text categories that repeat.
    const char* csv = "x,y,g,q\n1,2,A,Q1\n1,3,B,Q1\n1,1,A,Q1\n2,4,B,Q2\n2,-1,A,Q2\n3,2,B,Q3\n";
    for (const char* x : {"A2:A7", "D2:D7"}) {
        for (const char* coord : {"", "[coord_flip]\n"}) {
            const std::string aes = std::string("aes = { x = \"") + x + "\", y = \"B2:B7\", fill = \"C2:C7\" }\n";
            const auto svg_of = [&](const std::string& layer) {
                auto built = build_plot_document("[[layer]]\n" + layer + aes + coord, CsvSource::parse(csv));
                EXPECT_TRUE(built) << built.message();
                return built ? plot_to_svg(*built) : std::string();
            };
            const std::string stacked = svg_of("mark = \"stacked_bars\"\n");
            EXPECT_EQ(svg_of("mark = \"bars\"\nposition = \"stack\"\n"), stacked) << x << " " << coord;
            EXPECT_NE(svg_of("mark = \"bars\"\n"), stacked) << x << " " << coord;
        }
    }
    // By hand, upright over numbers: at x = 1 A sums to 3 and B to 3, so B
    // runs from 3 to 6 on top of A, and the axis reaches 6.
    pugi::xml_document doc;
    render(std::string("[[layer]]\nmark = \"bars\"\nposition = \"stack\"\n") +
               "aes = { x = \"A2:A7\", y = \"B2:B7\", fill = \"C2:C7\" }\n",
           csv, doc);
    std::vector<svg_shapes::Tick> bottom, side;
    svg_shapes::ticks(doc, bottom, side);
    std::map<std::string, double> y_at;
    for (const svg_shapes::Tick& t : side) y_at[t.label] = t.at;
    ASSERT_TRUE(y_at.count("0") && y_at.count("2") && y_at.count("6")) << side.size();
    const double per_unit = (y_at["0"] - y_at["2"]) / 2;
    std::vector<svg_shapes::Box> rects;
    for (const svg_shapes::Clipped& e : svg_shapes::clipped(doc)) {
        if (e.element == "rect") rects.push_back({e.points[0].first, e.points[0].second, e.points[1].first,
                                                  e.points[1].second});
    }
    ASSERT_GE(rects.size(), 2u);
    EXPECT_NEAR(rects[0].bottom, y_at["0"], 0.01);
    EXPECT_NEAR(rects[0].top, y_at["0"] - 3 * per_unit, 0.01);
    EXPECT_NEAR(rects[1].bottom, rects[0].top, 0.01);
    EXPECT_NEAR(rects[1].top, y_at["6"], 0.01);
}

TEST(MarkValuesRender, BarsFilledByPositionShowEachStackAsShares) {
    // position = "fill" stacks the groups of each x as shares of the sum of
    // their magnitudes, so every stack is 1 high and the axis runs to 1: at
    // x = 1 A (2 + 1) and B (3) are halves; at x = 2 A (-1) hangs 0.2 below
    // zero and B (4) rises to 0.8; at x = 3 B alone fills 0 to 1 and A,
    // missing there, draws nothing. The stacked_bars mark takes the position
    // alike.
    const char* csv = "x,y,g\n1,2,A\n1,3,B\n1,1,A\n2,4,B\n2,-1,A\n3,2,B\n3,NA,A\n";
    struct Segment {
        double bottom, top;
    };
    const std::vector<Segment> expected = {{0, 0.5}, {0.5, 1}, {-0.2, 0}, {0, 0.8}, {0, 1}};
    for (const char* mark : {"bars", "stacked_bars"}) {
        pugi::xml_document doc;
        render(std::string("[[layer]]\nmark = \"") + mark + "\"\nposition = \"fill\"\n" +
                   "aes = { x = \"A2:A8\", y = \"B2:B8\", fill = \"C2:C8\" }\n",
               csv, doc);
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::map<std::string, double> y_at;
        for (const svg_shapes::Tick& t : side) y_at[t.label] = t.at;
        ASSERT_TRUE(y_at.count("0") && y_at.count("1")) << mark;
        EXPECT_FALSE(y_at.count("2")) << mark;
        const auto pixel = [&](double v) { return y_at["0"] + v * (y_at["1"] - y_at["0"]); };
        std::vector<svg_shapes::Box> rects;
        for (const svg_shapes::Clipped& e : svg_shapes::clipped(doc)) {
            if (e.element == "rect") rects.push_back({e.points[0].first, e.points[0].second, e.points[1].first,
                                                      e.points[1].second});
        }
        ASSERT_EQ(rects.size(), expected.size()) << mark;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_NEAR(rects[i].bottom, pixel(expected[i].bottom), 0.01) << mark << " segment " << i;
            EXPECT_NEAR(rects[i].top, pixel(expected[i].top), 0.01) << mark << " segment " << i;
        }
    }
}

TEST(MarkValuesRender, DodgedPointsStandAtTheCentresOfTheirSlots) {
    // Points dodged by group sit where a dodged bar of theirs would have
    // its middle: a quarter of the 0.9 band left and right of their x, a
    // point alone at its x on the x itself; flipped, the first group lower.
    struct Case {
        const char* csv;
        const char* aes;
        bool flip;
        std::vector<std::pair<const char*, double>> points;  // tick label, offset in x steps
    };
    const std::vector<Case> cases = {
        {"x,y,g\nQ1,4,A\nQ1,2,B\nQ2,3,A\nQ2,5,B\nQ3,1,A\n", "x = \"A2:A6\", y = \"B2:B6\", fill = \"C2:C6\"", false,
         {{"Q1", -0.225}, {"Q1", 0.225}, {"Q2", -0.225}, {"Q2", 0.225}, {"Q3", -0.225}}},
        {"x,y\n2020,1\n2020,2\n2021,3\n", "x = \"A2:A4\", y = \"B2:B4\"", false,
         {{"2020", -0.225}, {"2020", 0.225}, {"2021", 0}}},
        {"x,y,g\nQ1,4,A\nQ1,2,B\nQ2,3,A\n", "x = \"A2:A4\", y = \"B2:B4\", group = \"C2:C4\"", true,
         {{"Q1", -0.225}, {"Q1", 0.225}, {"Q2", -0.225}}},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        render(std::string("[[layer]]\nmark = \"points\"\nposition = \"dodge\"\naes = { ") + c.aes + " }\n" +
                   (c.flip ? "[coord_flip]\n" : ""),
               c.csv, doc);
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::map<std::string, double> tick_at;
        for (const svg_shapes::Tick& t : c.flip ? side : bottom) tick_at[t.label] = t.at;
        ASSERT_TRUE(tick_at.count(c.points.front().first) && tick_at.count(c.points.back().first)) << c.aes;
        // One x step: the labels of the points are consecutive x values.
        std::vector<std::string> labels;
        for (const auto& [label, offset] : c.points) {
            if (labels.empty() || labels.back() != label) labels.emplace_back(label);
        }
        const double step = std::fabs(tick_at.at(labels.back()) - tick_at.at(labels.front())) /
                            static_cast<double>(labels.size() - 1);
        std::vector<svg_shapes::Point> centres;
        svg_shapes::circle_centres(doc, centres);
        ASSERT_EQ(centres.size(), c.points.size()) << c.aes;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const double at = tick_at.at(c.points[i].first);
            if (c.flip) {
                EXPECT_NEAR(centres[i].second, at - c.points[i].second * step, 0.01) << c.aes << " point " << i;
            } else {
                EXPECT_NEAR(centres[i].first, at + c.points[i].second * step, 0.01) << c.aes << " point " << i;
            }
        }
    }
}

TEST(MarkValuesRender, TileGridsOfRepeatedTextCategoriesHaveOneColumnPerText) {
    // A grid of days by hour written one row per cell, each day text
    // repeated: the tile, raster and rect marks draw one column per day
    // (the tiles of one day above each other, the grid two wide) and the
    // axis names each day once, as the heatmap does.
    const char* csv = "d,h,v\nMon,a,1\nTue,a,2\nMon,b,3\nTue,b,4\n";
    for (const char* mark : {"tile", "raster", "rect", "heatmap"}) {
        pugi::xml_document doc;
        render(std::string("[[layer]]\nmark = \"") + mark +
                   "\"\naes = { x = \"A2:A5\", y = \"B2:B5\", fill = \"C2:C5\" }\n",
               csv, doc);
        const std::vector<svg_shapes::Box> panel = svg_shapes::panels(doc);
        ASSERT_EQ(panel.size(), 1u) << mark;
        std::vector<svg_shapes::Box> tiles;
        for (const svg_shapes::Clipped& e : svg_shapes::clipped(doc)) {
            if (e.element == "rect") tiles.push_back({e.points[0].first, e.points[0].second, e.points[1].first,
                                                      e.points[1].second});
        }
        ASSERT_EQ(tiles.size(), 4u) << mark;
        const double half = (panel[0].right - panel[0].left) / 2;
        for (std::size_t i = 0; i < 4; ++i) {
            // Mon in the left half, Tue in the right one.
            const double middle = (tiles[i].left + tiles[i].right) / 2;
            EXPECT_EQ(middle < panel[0].left + half, i % 2 == 0) << mark << " tile " << i;
            EXPECT_LE(tiles[i].right - tiles[i].left, half + 0.01) << mark << " tile " << i;
        }
        EXPECT_NEAR(tiles[0].left, tiles[2].left, 0.01) << mark;
        EXPECT_NEAR(tiles[1].left, tiles[3].left, 0.01) << mark;
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        ASSERT_EQ(bottom.size(), 2u) << mark;
        EXPECT_EQ(bottom[0].label, "Mon") << mark;
        EXPECT_EQ(bottom[1].label, "Tue") << mark;
    }
}

TEST(MarkValuesRender, GridCellsStandOnTheValuesTheirAxesName) {
    // The cells of a tile or heatmap grid over evenly spaced values are
    // centred on the ticks of their x and y: the axes reach half a step past
    // the outer values, numbers and text categories alike.
    struct Cell {
        const char* x;
        const char* y;
    };
    struct Case {
        const char* csv;
        std::vector<Cell> cells;  // the tick labels of each row's x and y
    };
    const std::vector<Case> cases = {
        {"x,y,v\n1,10,1\n2,10,2\n3,10,3\n1,20,4\n2,20,5\n3,20,6\n",
         {{"1", "10"}, {"2", "10"}, {"3", "10"}, {"1", "20"}, {"2", "20"}, {"3", "20"}}},
        {"x,y,v\nMon,early,1\nTue,early,2\nWed,early,3\nMon,late,4\nTue,late,5\nWed,late,6\n",
         {{"Mon", "early"}, {"Tue", "early"}, {"Wed", "early"}, {"Mon", "late"}, {"Tue", "late"}, {"Wed", "late"}}},
    };
    for (const char* mark : {"tile", "heatmap"}) {
        for (const Case& c : cases) {
            pugi::xml_document doc;
            render(std::string("[[layer]]\nmark = \"") + mark +
                       "\"\nshow_values = false\naes = { x = \"A2:A7\", y = \"B2:B7\", fill = \"C2:C7\" }\n",
                   c.csv, doc);
            std::vector<svg_shapes::Tick> bottom, side;
            svg_shapes::ticks(doc, bottom, side);
            std::map<std::string, double> x_at, y_at;
            for (const svg_shapes::Tick& t : bottom) x_at[t.label] = t.at;
            for (const svg_shapes::Tick& t : side) y_at[t.label] = t.at;
            std::vector<svg_shapes::Box> cells;
            for (const svg_shapes::Clipped& e : svg_shapes::clipped(doc)) {
                if (e.element == "rect") cells.push_back({e.points[0].first, e.points[0].second, e.points[1].first,
                                                          e.points[1].second});
            }
            ASSERT_EQ(cells.size(), c.cells.size()) << mark << " " << c.csv;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                ASSERT_TRUE(x_at.count(c.cells[i].x) && y_at.count(c.cells[i].y)) << mark << " " << c.cells[i].x;
                EXPECT_NEAR((cells[i].left + cells[i].right) / 2, x_at[c.cells[i].x], 0.01) << mark << " cell " << i;
                EXPECT_NEAR((cells[i].top + cells[i].bottom) / 2, y_at[c.cells[i].y], 0.01) << mark << " cell " << i;
            }
        }
    }
}

TEST(MarkValuesRender, HeatmapBinsSpanTheAxesOfTheirValues) {
    // Counted into bins from the smallest to the largest x and y, a heatmap
    // fills its panel; the axes span exactly those values, so the ticks 0
    // and 1 stand on the panel's edges, where the outer bins end. A row
    // with a blank y is in no bin and does not widen the x axis.
    pugi::xml_document doc;
    render("[[layer]]\nmark = \"heatmap\"\nbins = 2\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n",
           "x,y\n0,0\n1,1\n1,0\n10,\n", doc);
    const std::vector<svg_shapes::Box> panel = svg_shapes::panels(doc);
    ASSERT_EQ(panel.size(), 1u);
    std::vector<svg_shapes::Tick> bottom, side;
    svg_shapes::ticks(doc, bottom, side);
    std::map<std::string, double> x_at, y_at;
    for (const svg_shapes::Tick& t : bottom) x_at[t.label] = t.at;
    for (const svg_shapes::Tick& t : side) y_at[t.label] = t.at;
    ASSERT_TRUE(x_at.count("0") && x_at.count("1") && y_at.count("0") && y_at.count("1"));
    EXPECT_NEAR(x_at["0"], panel[0].left, 0.01);
    EXPECT_NEAR(x_at["1"], panel[0].right, 0.01);
    EXPECT_NEAR(y_at["0"], panel[0].bottom, 0.01);
    EXPECT_NEAR(y_at["1"], panel[0].top, 0.01);
}

TEST(MarkValuesRender, AWordAmongAmountsIsAMissingAmount) {
    // One word typed among the y amounts makes the cells a text column; the
    // marks whose y is an amount still draw the numbers as numbers (3, 5
    // shown as $5, the word left out, -2 written (2)) on a number axis,
    // never the texts as ranked categories.
    const char* csv = "x,y\n1,3\n2,$5\n3,oops\n4,(2)\n";
    for (const char* mark : {"bars", "stacked_bars", "area"}) {
        pugi::xml_document doc;
        render(std::string("[[layer]]\nmark = \"") + mark + "\"\naes = { x = \"A2:A5\", y = \"B2:B5\" }\n", csv, doc);
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::map<std::string, double> y_at;
        for (const svg_shapes::Tick& t : side) y_at[t.label] = t.at;
        EXPECT_FALSE(y_at.count("oops")) << mark;
        ASSERT_TRUE(y_at.count("0") && y_at.count("2")) << mark;
        const double zero = y_at["0"];
        const double per_unit = (zero - y_at["2"]) / 2;
        std::vector<double> tops;  // the pixel y of each value, in row order
        for (const svg_shapes::Clipped& e : svg_shapes::clipped(doc)) {
            if (e.element == "rect") {
                // A bar's far end from zero.
                const double top = e.points[0].second, bottom_y = e.points[1].second;
                tops.push_back(std::fabs(top - zero) > std::fabs(bottom_y - zero) ? top : bottom_y);
            } else if (e.element == "polygon") {
                // The area's vertices over the three usable rows, then the baseline.
                for (std::size_t k = 0; k + 2 < e.points.size(); ++k) tops.push_back(e.points[k].second);
            }
        }
        const std::vector<double> values = {3, 5, -2};
        ASSERT_EQ(tops.size(), values.size()) << mark;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(tops[i], zero - values[i] * per_unit, 0.01) << mark << " value " << i;
        }
    }
}

TEST(MarkValuesRender, IntervalsMappedToTheirBoundsAreDrawnAsTyped) {
    // Error bars, point ranges and crossbars whose ymin and ymax are mapped
    // to bounds in the sheet span those bounds (4 to 7 and 5 to 8; the row
    // with a blank bound draws nothing); without them the summary of y per
    // x still gives the interval, the mean 2 plus or minus the standard
    // deviation of 1 and 3 (the square root of 2).
    struct Case {
        const char* csv;
        const char* aes;
        std::vector<std::pair<double, double>> intervals;
    };
    const double sd = std::sqrt(2.0);
    const std::vector<Case> cases = {
        {"x,y,lo,hi\n1,5,4,7\n2,3,,4\n3,6,5,8\n", "x = \"A2:A4\", y = \"B2:B4\", ymin = \"C2:C4\", ymax = \"D2:D4\"",
         {{4, 7}, {5, 8}}},
        {"x,y\n1,1\n1,3\n2,6\n2,6\n", "x = \"A2:A5\", y = \"B2:B5\"", {{2 - sd, 2 + sd}, {6, 6}}},
    };
    for (const char* mark : {"errorbar", "pointrange", "crossbar"}) {
        for (const Case& c : cases) {
            pugi::xml_document doc;
            render(std::string("[[layer]]\nmark = \"") + mark + "\"\naes = { " + c.aes + " }\n", c.csv, doc);
            std::vector<svg_shapes::Tick> bottom, side;
            svg_shapes::ticks(doc, bottom, side);
            ASSERT_GE(side.size(), 2u) << mark;
            // The y axis: value per pixel from two of its ticks.
            const double v0 = std::stod(side.front().label), v1 = std::stod(side.back().label);
            const auto value_at = [&](double py) {
                return v0 + (py - side.front().at) * (v1 - v0) / (side.back().at - side.front().at);
            };
            std::vector<std::pair<double, double>> drawn;
            for (const svg_shapes::Clipped& e : svg_shapes::clipped(doc)) {
                const bool crossbar = std::string_view(mark) == "crossbar";
                if (crossbar && e.element == "rect") {
                    drawn.emplace_back(value_at(e.points[1].second), value_at(e.points[0].second));
                } else if (!crossbar && e.element == "line" && std::fabs(e.points[0].first - e.points[1].first) < 1e-6) {
                    // The interval is each row's one vertical line (the caps
                    // of an error bar lie across it).
                    const double a = value_at(e.points[0].second), b = value_at(e.points[1].second);
                    drawn.emplace_back(std::min(a, b), std::max(a, b));
                }
            }
            ASSERT_EQ(drawn.size(), c.intervals.size()) << mark << " " << c.csv;
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                EXPECT_NEAR(drawn[i].first, c.intervals[i].first, 1e-3) << mark << " " << c.csv << " " << i;
                EXPECT_NEAR(drawn[i].second, c.intervals[i].second, 1e-3) << mark << " " << c.csv << " " << i;
            }
        }
    }
}

TEST(MarkValuesRender, JitteredPointsSpreadAroundTheirValues) {
    // position = "jitter" moves each point along x by up to 0.4 of an x
    // step to either side and leaves y alone: three points typed on one
    // spot come apart around their category, every point stays within its
    // reach, and drawing the plot again gives the same picture.
    for (const char* coord : {"", "[coord_flip]\n"}) {
        const bool flip = *coord != '\0';
        const std::string document = std::string("[[layer]]\nmark = \"points\"\nposition = \"jitter\"\n") +
                                     "aes = { x = \"A2:A5\", y = \"B2:B5\" }\n" + coord;
        const char* csv = "x,y\na,1\na,1\na,1\nb,2\n";
        pugi::xml_document doc;
        render(document, csv, doc);
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::map<std::string, double> x_at;
        for (const svg_shapes::Tick& t : flip ? side : bottom) x_at[t.label] = t.at;
        ASSERT_EQ(x_at.size(), 2u) << coord;
        const double step = std::fabs(x_at["b"] - x_at["a"]);
        std::vector<svg_shapes::Point> centres;
        svg_shapes::circle_centres(doc, centres);
        ASSERT_EQ(centres.size(), 4u) << coord;
        const char* labels[] = {"a", "a", "a", "b"};
        std::vector<double> along, across;
        for (std::size_t i = 0; i < 4; ++i) {
            along.push_back(flip ? centres[i].second : centres[i].first);
            across.push_back(flip ? centres[i].first : centres[i].second);
            EXPECT_LE(std::fabs(along[i] - x_at[labels[i]]), 0.4 * step + 0.01) << coord << " point " << i;
        }
        EXPECT_EQ(across[0], across[1]) << coord;
        EXPECT_EQ(across[0], across[2]) << coord;
        EXPECT_NE(along[0], along[1]) << coord;
        EXPECT_NE(along[0], along[2]) << coord;
        EXPECT_NE(along[1], along[2]) << coord;
        EXPECT_EQ(svg_shapes::render(document, csv), svg_shapes::render(document, csv)) << coord;
    }
}

}  // namespace
}  // namespace plotdsl
