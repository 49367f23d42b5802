// A plot of three stat layers (box plots, a loess fit, Kaplan-Meier curves
// per arm) rendered by plot-render from a CSV file, as a user renders one:
// the SVG's boxes, curves and censor ticks, a box's fill in the PNG, and a
// log without layers left undrawn; and fits and survival curves of more
// groups than the palette has colours, one curve per group.
#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/tests/png_image.h"
#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

std::string stat_plot_render_read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string text = stat_plot_render_read_text(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string attr(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }

// The x of every point of a polyline's "points".
std::vector<double> point_xs(const pugi::xml_node& polyline) {
    std::vector<double> xs;
    std::string points = attr(polyline, "points");
    for (std::size_t at = 0; at < points.size();) {
        const std::size_t comma = points.find(',', at);
        if (comma == std::string::npos) break;
        xs.push_back(std::stod(points.substr(at, comma - at)));
        const std::size_t space = points.find(' ', comma);
        at = space == std::string::npos ? points.size() : space + 1;
    }
    return xs;
}

TEST(StatPlotRender, BoxesFitAndSurvivalCurvesFromACsv) {
    const std::filesystem::path data = VX_PLOTDSL_TEST_DATA;
    const std::filesystem::path out = std::filesystem::temp_directory_path() / ("vx_stat_layers_" + std::to_string(::getpid()));
    std::filesystem::remove(out.string() + ".svg");
    std::filesystem::remove(out.string() + ".png");
    const std::string log_path = out.string() + ".log";
    const std::string command = std::string("'") + VX_PLOT_RENDER + "' '" + (data / "stat_layers.toml").string() +
                                "' '" + (data / "stat_layers.csv").string() + "' '" + out.string() + "' >/dev/null 2>'" +
                                log_path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << stat_plot_render_read_text(log_path);

    const std::string log = stat_plot_render_read_text(log_path);
    EXPECT_EQ(log.find("is not computed yet"), std::string::npos) << log;
    EXPECT_EQ(log.find("is not drawn yet"), std::string::npos) << log;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(stat_plot_render_read_text(out.string() + ".svg").c_str()));
    const pugi::xml_node svg = doc.child("svg");

    // Two boxes: one hoverable group each, its six children in order.
    std::vector<pugi::xml_node> boxes;
    for (const pugi::xpath_node& g : svg.select_nodes("//g[starts-with(@id, 'g-')]")) boxes.push_back(g.node());
    ASSERT_EQ(boxes.size(), 2u);
    for (const pugi::xml_node& box : boxes) {
        std::vector<std::string> kinds;
        for (const pugi::xml_node& child : box.children()) kinds.push_back(child.name());
        EXPECT_EQ(kinds, (std::vector<std::string>{"rect", "line", "line", "line", "line", "line"}));
        EXPECT_EQ(attr(box.child("rect"), "fill"), "#ffcc00");
    }
    // Group 1's 0.95 lies beyond its whisker.
    EXPECT_EQ(svg.select_nodes("//circle").size(), 1u);

    // The loess line in its own colour over its band, and one step curve
    // per arm in the arms' palette colours.
    std::vector<pugi::xml_node> curves;
    std::size_t fits = 0;
    for (const pugi::xpath_node& p : svg.select_nodes("//polyline")) {
        if (attr(p.node(), "stroke") == "#0000ff") {
            ++fits;
        } else {
            curves.push_back(p.node());
        }
    }
    EXPECT_EQ(fits, 1u);
    EXPECT_EQ(svg.select_nodes("//polygon[@fill='#0000ff']").size(), 1u);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_NE(attr(curves[0], "stroke"), attr(curves[1], "stroke"));

    // Censor ticks: short vertical lines in a curve's colour at the censored
    // times, arm a at 2, arm b at 5, 7 and 10. Pixels per time unit from the
    // curves: both start at time 0, and arm b's ends at 10.
    const std::vector<double> b_xs = point_xs(curves[1]);
    ASSERT_FALSE(b_xs.empty());
    const double x0 = point_xs(curves[0]).front();
    const double per_unit = (b_xs.back() - x0) / 10.0;
    for (std::size_t c = 0; c < 2; ++c) {
        std::vector<double> times;
        const std::string colour = attr(curves[c], "stroke");
        for (const pugi::xpath_node& l : svg.select_nodes(("/svg/line[@stroke='" + colour + "']").c_str())) {
            const pugi::xml_node line = l.node();
            EXPECT_EQ(attr(line, "x1"), attr(line, "x2"));
            EXPECT_NEAR(std::stod(attr(line, "y2")) - std::stod(attr(line, "y1")), 8.0, 1e-3);
            times.push_back((std::stod(attr(line, "x1")) - x0) / per_unit);
        }
        const std::vector<double> want = c == 0 ? std::vector<double>{2} : std::vector<double>{5, 7, 10};
        ASSERT_EQ(times.size(), want.size()) << colour;
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(times[i], want[i], 1e-3) << colour;
    }

    // The PNG shows the box fill inside the first box, away from its median.
    const testing::Image png(read_bytes(out.string() + ".png"));
    ASSERT_TRUE(png.ok());
    const pugi::xml_node rect = boxes[0].child("rect");
    const double bx = std::stod(attr(rect, "x")), by = std::stod(attr(rect, "y"));
    const double bw = std::stod(attr(rect, "width")), bh = std::stod(attr(rect, "height"));
    const double median = std::stod(attr(boxes[0].child("line"), "y1"));
    const double inside_y = median - by > by + bh - median ? (by + median) / 2 : (median + by + bh) / 2;
    EXPECT_EQ(png.hex_at(static_cast<int>(bx + bw / 4), static_cast<int>(inside_y)), "#ffcc00");
}

// Stat layers over a date column name its days on the axis, as the points
// over the same dates do: a 7-row moving mean, a fitted line, a cumulative
// curve, bins, means with error bars, box plots and a heat map over dates
// showed 19.72K, 19.74K ... (day numbers) under their marks.
TEST(StatPlotRender, StatLayersOverDatesNameTheirDaysOnTheAxis) {
    const std::string csv =
        "d,y\n2024-01-01,10\n2024-01-15,20\n2024-02-01,15\n2024-02-20,30\n2024-03-10,25\n2024-03-31,30\n";
    // The same days as numbers since 1970-01-01.
    const std::string day_numbers = "d,y\n19723,10\n19737,20\n19754,15\n19773,30\n19792,25\n19813,30\n";
    const auto bottom_labels = [&](const std::string& layer) {
        pugi::xml_document doc;
        const std::string document = std::string("[[layer]]\n").append(layer);
        EXPECT_TRUE(doc.load_string(svg_shapes::render(document, csv).c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        std::vector<std::string> labels;
        for (const auto& t : bottom) labels.push_back(t.label);
        return labels;
    };
    const std::vector<std::string> months = bottom_labels("mark = \"points\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n");
    ASSERT_EQ(months, (std::vector<std::string>{"Jan 2024", "Feb 2024", "Mar 2024", "Apr 2024"}));
    const char* const layers[] = {
        "mark = \"line\"\nstat = \"rolling\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n",
        "mark = \"smooth\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n",
        "mark = \"smooth\"\nmethod = \"loess\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n",
        "mark = \"line\"\nstat = \"ecdf\"\naes = { x = \"A2:A7\" }\n",
        "mark = \"bars\"\nstat = \"bin\"\naes = { x = \"A2:A7\" }\n",
        "mark = \"pointrange\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n",
        "mark = \"boxplot\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n",
        "mark = \"tile\"\nstat = \"bin2d\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n",
        "mark = \"density\"\naes = { x = \"A2:A7\" }\n",
    };
    const std::regex month_year("[A-Z][a-z]{2} [0-9]{4}");
    for (const char* layer : layers) {
        const std::vector<std::string> labels = bottom_labels(layer);
        ASSERT_FALSE(labels.empty()) << layer;
        for (const std::string& label : labels) EXPECT_TRUE(std::regex_match(label, month_year)) << label << " in " << layer;
        // The density's tails reach past the data; the others span its days.
        if (std::string(layer).find("density") == std::string::npos) {
            EXPECT_EQ(labels, months) << layer;
        }
        // The marks stand where the same layer over the day numbers puts them.
        pugi::xml_document by_date, by_number;
        const std::string document = std::string("[[layer]]\n").append(layer);
        ASSERT_TRUE(by_date.load_string(svg_shapes::render(document, csv).c_str()));
        ASSERT_TRUE(by_number.load_string(svg_shapes::render(document, day_numbers).c_str()));
        const std::vector<svg_shapes::Clipped> dated = svg_shapes::clipped(by_date);
        const std::vector<svg_shapes::Clipped> numbered = svg_shapes::clipped(by_number);
        ASSERT_EQ(dated.size(), numbered.size()) << layer;
        for (std::size_t i = 0; i < dated.size(); ++i) {
            EXPECT_EQ(dated[i].element, numbered[i].element) << layer;
            EXPECT_EQ(dated[i].points, numbered[i].points) << layer << " element " << i;
        }
    }
}

TEST(StatPlotRender, OutliersOfCategoryFillsTakeTheirCategorysColour) {
    // The fill column names categories; the boxes get palette colours, and
    // so must their outliers, whose own entries are still the categories.
    const CsvSource csv = CsvSource::parse(
        "g,v,f\n1,0.50,a\n1,0.52,a\n1,0.55,a\n1,0.60,a\n1,0.95,a\n"
        "2,0.30,b\n2,0.35,b\n2,0.40,b\n2,0.42,b\n2,0.05,b\n");
    auto built = build_plot_document(
        "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A11\", y = \"B2:B11\", fill = \"C2:C11\" }\n", csv);
    ASSERT_TRUE(built) << built.message();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
    std::vector<std::string> box_fills, outlier_fills;
    for (const pugi::xpath_node& g : doc.select_nodes("//g[starts-with(@id, 'g-')]")) {
        box_fills.push_back(attr(g.node().child("rect"), "fill"));
    }
    for (const pugi::xpath_node& c : doc.select_nodes("//circle")) outlier_fills.push_back(attr(c.node(), "fill"));
    ASSERT_EQ(box_fills.size(), 2u);
    EXPECT_NE(box_fills[0], box_fills[1]);
    EXPECT_EQ(outlier_fills, box_fills);
}

TEST(StatPlotRender, BoxesOverTextXAreNamedByTheirCategoriesOnTheAxis) {
    // The stat turns the texts into positions 0, 1, 2; the axis must still
    // show the texts, each under its own box, and no numbered ticks.
    const CsvSource csv = CsvSource::parse(
        "g,v\nbeta,4\nalpha,1\nalpha,2\nbeta,5\nalpha,3\nbeta,6\ngamma,2\ngamma,3\n");
    for (const char* coord : {"", "[coord_flip]\n"}) {
        auto built = build_plot_document(
            "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A9\", y = \"B2:B9\" }\n" + std::string(coord), csv);
        ASSERT_TRUE(built) << built.message();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
        std::vector<std::string> labels;
        for (const pugi::xpath_node& t : doc.select_nodes("//text")) labels.push_back(t.node().child_value());
        for (const char* name : {"beta", "alpha", "gamma"})
            EXPECT_EQ(std::count(labels.begin(), labels.end(), name), 1) << name << " in " << coord;
        for (const char* number : {"-0.5", "0.5", "1.5", "2.5"})
            EXPECT_EQ(std::count(labels.begin(), labels.end(), number), 0) << number << " in " << coord;
    }

    // Unflipped: each label stands under the middle of its box.
    auto built = build_plot_document(
        "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A9\", y = \"B2:B9\" }\n", csv);
    ASSERT_TRUE(built) << built.message();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
    std::vector<double> centres;
    for (const pugi::xpath_node& g : doc.select_nodes("//g[starts-with(@id, 'g-')]")) {
        const pugi::xml_node rect = g.node().child("rect");
        centres.push_back(std::stod(attr(rect, "x")) + std::stod(attr(rect, "width")) / 2);
    }
    ASSERT_EQ(centres.size(), 3u);
    const char* names[] = {"beta", "alpha", "gamma"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string path = std::string("//text[text()='") + names[i] + "']";
        const pugi::xpath_node label = doc.select_node(path.c_str());
        ASSERT_TRUE(label) << names[i];
        EXPECT_NEAR(std::stod(attr(label.node(), "x")), centres[i], 0.5) << names[i];
    }
}

TEST(StatPlotRender, MeansOverTextXAreNamedByTheirCategoriesOnTheAxis) {
    // The summary stat puts each group at its position 0, 1, 2; the axis
    // shows the group texts, each under its own point, and no numbered ticks.
    // The group "alpha" has no finite y: it draws nothing and leaves its place.
    const CsvSource csv = CsvSource::parse("g,v\nbeta,4\nalpha,\ngamma,2\nbeta,6\ngamma,3\nbeta,5\n");
    for (const char* mark : {"pointrange", "errorbar", "crossbar"}) {
        for (const char* coord : {"", "[coord_flip]\n"}) {
            auto built = build_plot_document("[[layer]]\nmark = \"" + std::string(mark) +
                                                 "\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n" + coord,
                                             csv);
            ASSERT_TRUE(built) << built.message();
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
            std::vector<std::string> labels;
            for (const pugi::xpath_node& t : doc.select_nodes("//text")) labels.push_back(t.node().child_value());
            for (const char* name : {"beta", "gamma"})
                EXPECT_EQ(std::count(labels.begin(), labels.end(), name), 1) << name << " " << mark << " " << coord;
            EXPECT_EQ(std::count(labels.begin(), labels.end(), "alpha"), 0) << mark << " " << coord;
            for (const char* number : {"-1", "-0.5", "0", "0.5", "1"})
                EXPECT_EQ(std::count(labels.begin(), labels.end(), number), 0) << number << " " << mark << " " << coord;
        }
    }

    // Unflipped: each label stands under its group's mean point, beta at
    // position 0 and gamma at position 2.
    auto built = build_plot_document("[[layer]]\nmark = \"pointrange\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n", csv);
    ASSERT_TRUE(built) << built.message();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
    std::vector<double> centres;
    for (const pugi::xpath_node& c : doc.select_nodes("//circle")) centres.push_back(std::stod(attr(c.node(), "cx")));
    ASSERT_EQ(centres.size(), 2u);
    const char* names[] = {"beta", "gamma"};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string path = std::string("//text[text()='") + names[i] + "']";
        const pugi::xpath_node label = doc.select_node(path.c_str());
        ASSERT_TRUE(label) << names[i];
        EXPECT_NEAR(std::stod(attr(label.node(), "x")), centres[i], 0.5) << names[i];
    }
}

TEST(StatPlotRender, SummedBarsPassOverBlankAndTextCells) {
    // Bars of the summed price per region over a sheet's columns with a
    // blank and a text among the prices: each region's bar stands as high
    // as the sum of its numbers, as the sheet's SUM and a pivot give it,
    // and a region with no number at all draws no bar.
    const std::string csv =
        "region,price\nEast,10.25\nWest,4.50\nEast,\nWest,n/a\nEast,2.75\nNorth,TBD\nWest,1.25\n";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        svg_shapes::render("[[layer]]\nmark = \"bars\"\nstat = \"sum\"\nfill = \"#123456\"\n"
                           "aes = { x = \"A2:A8\", y = \"B2:B8\" }\n",
                           csv)
            .c_str()));
    const std::vector<svg_shapes::Box> bars = svg_shapes::filled_rects(doc, "#123456");
    ASSERT_EQ(bars.size(), 2u);
    // East 10.25 + 2.75 = 13, West 4.50 + 1.25 = 5.75, on one baseline.
    const double east = bars[0].bottom - bars[0].top, west = bars[1].bottom - bars[1].top;
    EXPECT_NEAR(bars[0].bottom, bars[1].bottom, 0.01);
    ASSERT_GT(west, 0);
    EXPECT_NEAR(east / west, 13.0 / 5.75, 1e-4);
    EXPECT_LT(bars[0].right, bars[1].left);
}

TEST(StatPlotRender, GroupsBeyondThePaletteKeepTheirOwnCurves) {
    // Ten groups share the eight palette colours, so groups 0 and 8 (and 1
    // and 9) are drawn in one colour; each group is still its own curve.
    std::string smooth_csv = "x,y,g\n";
    std::string survival_csv = "t,e,g\n";
    for (int g = 0; g < 10; ++g) {
        for (int x = 0; x < 5; ++x) {
            smooth_csv += std::to_string(x) + "," + std::to_string(g * 10 + x * g) + ",g" + std::to_string(g) + "\n";
            // Arm g: deaths at g + 1, g + 2, ..., so the arms cross.
            survival_csv += std::to_string(g + x + 1) + ",1,arm" + std::to_string(g) + "\n";
        }
    }
    struct Case {
        const char* layer;
        const std::string& csv;
    };
    const Case cases[] = {
        {"mark = \"smooth\"\nmethod = \"lm\"\nse = false\naes = { x = \"A2:A51\", y = \"B2:B51\", stroke = \"C2:C51\" }\n",
         smooth_csv},
        {"mark = \"survival\"\naes = { time = \"A2:A51\", event = \"B2:B51\", stroke = \"C2:C51\" }\n", survival_csv},
    };
    for (const Case& c : cases) {
        auto built = build_plot_document(std::string("[[layer]]\n") + c.layer, CsvSource::parse(c.csv));
        ASSERT_TRUE(built) << built.message();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
        const pugi::xpath_node_set curves = doc.select_nodes("//polyline");
        ASSERT_EQ(curves.size(), 10u) << c.layer;
        for (const pugi::xpath_node& curve : curves) {
            // One group's curve runs left to right, and only downwards for
            // a survival curve: a second group's rows in it would step back.
            const std::vector<double> xs = point_xs(curve.node());
            EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << c.layer << attr(curve.node(), "points");
            std::vector<double> ys;
            std::string points = attr(curve.node(), "points");
            for (std::size_t at = points.find(','); at != std::string::npos; at = points.find(',', at + 1)) {
                ys.push_back(std::stod(points.substr(at + 1)));
            }
            const bool survival = std::string(c.layer).find("survival") != std::string::npos;
            if (survival) EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end())) << attr(curve.node(), "points");
            EXPECT_EQ(xs.size(), survival ? 11u : 5u) << attr(curve.node(), "points");
        }
    }
}

}  // namespace
}  // namespace plotdsl
