// Plots of the grid and part marks rendered by plot-render from one CSV file,
// as a user renders them: a heatmap, a hex layer, a contour of a 40 x 40
// grid, a doughnut, a treemap and a waterfall with connectors. Each SVG is
// read for the layer's elements and first coordinates, the PNGs for the
// ramp colours at the centres of two heatmap cells and the background at
// the doughnut's hole; none of the logs says a layer is not drawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "plotdsl/tests/png_image.h"

namespace plotdsl {
namespace {

namespace fs = std::filesystem;

std::string grid_plot_render_read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

double num(const pugi::xml_node& node, const char* name) { return std::stod(node.attribute(name).value()); }

std::size_t count(const pugi::xml_node& svg, const std::string& xpath) { return svg.select_nodes(xpath.c_str()).size(); }

// The points of a polygon or polyline.
std::vector<std::pair<double, double>> points_of(const pugi::xml_node& node) {
    std::vector<std::pair<double, double>> out;
    std::istringstream in(node.attribute("points").value());
    std::string pair;
    while (in >> pair) {
        const std::size_t comma = pair.find(',');
        out.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return out;
}

// The CSV every plot reads; row 1 is the header.
//   A:C  a 40 x 40 grid with z the distance from its middle
//   D:F  a 3 x 3 heatmap with values 0 .. 8
//   G:H  50 points for the hex layer
//   I:J  four labelled parts for the doughnut and the treemap
//   K:L  four waterfall changes
std::string sheet_csv() {
    const char* labels[] = {"North", "South", "East", "West"};
    const double parts[] = {40, 30, 20, 10};
    const double changes[] = {100, 20, -30, 50};
    std::ostringstream csv;
    csv << "gx,gy,gz,hx,hy,hv,px,py,label,value,wx,wy\n";
    for (int i = 0; i < 1600; ++i) {
        std::vector<std::string> cells(12);
        const int gx = i % 40, gy = i / 40;
        cells[0] = std::to_string(gx);
        cells[1] = std::to_string(gy);
        cells[2] = std::to_string(std::hypot(gx - 19.5, gy - 19.5));
        if (i < 9) {
            cells[3] = std::to_string(i % 3);
            cells[4] = std::to_string(i / 3);
            cells[5] = std::to_string(i);
        }
        if (i < 50) {
            cells[6] = std::to_string((i * 7) % 10);
            cells[7] = std::to_string((i * 3) % 10);
        }
        if (i < 4) {
            cells[8] = labels[i];
            cells[9] = std::to_string(parts[i]);
            cells[10] = std::to_string(i);
            cells[11] = std::to_string(changes[i]);
        }
        for (std::size_t c = 0; c < cells.size(); ++c) csv << (c ? "," : "") << cells[c];
        csv << '\n';
    }
    return csv.str();
}

struct Rendered {
    pugi::xml_document doc;
    std::string log;
    std::vector<std::uint8_t> png;
    pugi::xml_node svg() const { return doc.child("svg"); }
};

class GridPlotRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per process: CTest runs every test in its own process, at once.
        dir_ = fs::temp_directory_path() / ("vx_grid_plots_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        write_text(dir_ / "sheet.csv", sheet_csv());
    }

    // Renders one layer (its TOML lines) on a 500 x 400 plot.
    void render(const std::string& name, const std::string& layer, Rendered& out) {
        const fs::path toml = dir_ / (name + ".toml");
        write_text(toml, "[plot]\nwidth = 500\nheight = 400\n\n[[layer]]\n" + layer);
        const fs::path stem = dir_ / name;
        fs::remove(stem.string() + ".svg");
        fs::remove(stem.string() + ".png");
        const std::string log_path = stem.string() + ".log";
        const std::string command = std::string("'") + VX_PLOT_RENDER + "' '" + toml.string() + "' '" +
                                    (dir_ / "sheet.csv").string() + "' '" + stem.string() + "' >/dev/null 2>'" +
                                    log_path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << grid_plot_render_read_text(log_path);
        out.log = grid_plot_render_read_text(log_path);
        EXPECT_EQ(out.log.find("not drawn yet"), std::string::npos) << out.log;
        ASSERT_TRUE(out.doc.load_string(grid_plot_render_read_text(stem.string() + ".svg").c_str()));
        const std::string bytes = grid_plot_render_read_text(stem.string() + ".png");
        out.png.assign(bytes.begin(), bytes.end());
    }

    static void expect_near_colour(const testing::Pixel& p, int r, int g, int b) {
        EXPECT_NEAR(p.r, r, 2) << p;
        EXPECT_NEAR(p.g, g, 2) << p;
        EXPECT_NEAR(p.b, b, 2) << p;
    }

    static inline fs::path dir_;
};

TEST_F(GridPlotRender, HeatmapCellsOnTheRamp) {
    Rendered r;
    render("heatmap",
           "mark = \"heatmap\"\naes = { x = \"D2:D10\", y = \"E2:E10\", fill = \"F2:F10\" }\n"
           "low = \"#f7fbff\"\nhigh = \"#08306b\"\nshow_values = false\n",
           r);
    const auto cells = r.svg().select_nodes("//rect[@fill='#f7fbff' or @fill='#8096b5' or @fill='#08306b']");
    ASSERT_EQ(cells.size(), 3u);  // the values 0, 4 and 8
    const auto all = r.svg().select_nodes("//rect[@rx or @fill]");
    ASSERT_GE(all.size(), 9u);
    const pugi::xml_node low = r.svg().select_node("//rect[@fill='#f7fbff']").node();
    const pugi::xml_node middle = r.svg().select_node("//rect[@fill='#8096b5']").node();
    const pugi::xml_node high = r.svg().select_node("//rect[@fill='#08306b']").node();
    // Value 0 at the bottom left, 4 in the middle, 8 at the top right.
    EXPECT_LT(num(low, "x"), num(middle, "x"));
    EXPECT_GT(num(low, "y"), num(middle, "y"));
    EXPECT_GT(num(high, "x"), num(middle, "x"));
    EXPECT_NEAR(num(middle, "width"), num(low, "width"), 1e-3);

    const testing::Image png(r.png);
    ASSERT_TRUE(png.ok());
    const auto centre = [&](const pugi::xml_node& cell) {
        return png.at(static_cast<int>(num(cell, "x") + num(cell, "width") / 2),
                      static_cast<int>(num(cell, "y") + num(cell, "height") / 2));
    };
    expect_near_colour(centre(low), 0xf7, 0xfb, 0xff);
    expect_near_colour(centre(middle), 128, 150, 181);
}

TEST_F(GridPlotRender, HexHoneycombWithItsBackground) {
    Rendered r;
    render("hex", "mark = \"hex\"\naes = { x = \"G2:G51\", y = \"H2:H51\" }\nlow = \"#ffffff\"\nhigh = \"#aa0000\"\n",
           r);
    const auto hexagons = r.svg().select_nodes("//polygon");
    ASSERT_GT(hexagons.size(), 100u);  // the background covers the panel
    // Ten distinct points, five rows each: ten hexagons at the top of the ramp.
    EXPECT_EQ(count(r.svg(), "//polygon[@fill='#aa0000']"), 10u);
    EXPECT_GT(count(r.svg(), "//polygon[@fill='#ffffff']"), 100u);
    for (const auto& hexagon : hexagons) ASSERT_EQ(points_of(hexagon.node()).size(), 6u);
    // The first hexagon is of row -1, above the panel's top edge.
    const auto first = points_of(hexagons[0].node());
    EXPECT_LT(first[4].second, first[1].second);
}

TEST_F(GridPlotRender, ContourOfAFortyByFortyGrid) {
    Rendered r;
    render("contour",
           "mark = \"contour\"\naes = { x = \"A2:A1601\", y = \"B2:B1601\", z = \"C2:C1601\" }\n"
           "levels = 3\nlow = \"#ffffff\"\nhigh = \"#000000\"\nstroke = \"#ff0000\"\n",
           r);
    // One cell per node; the first (the bottom-left node) starts at the
    // panel's left edge.
    const auto cells = r.svg().select_nodes("//rect[@clip-path]");
    ASSERT_EQ(cells.size(), 1600u);
    const pugi::xml_node clip = r.svg().select_node("//clipPath/rect").node();
    EXPECT_NEAR(num(cells[0].node(), "x"), num(clip, "x"), 1e-3);
    EXPECT_NEAR(num(cells[0].node(), "y") + num(cells[0].node(), "height"), num(clip, "y") + num(clip, "height"), 1e-3);
    const auto lines = r.svg().select_nodes("//polyline[@stroke='#ff0000']");
    // z grows away from the middle: the two lower levels are closed rings,
    // the upper one runs out of the grid and is cut into four corner arcs.
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto points = points_of(lines[i].node());
        ASSERT_GT(points.size(), 10u);
        EXPECT_NEAR(points.front().first, points.back().first, 1e-3);
        EXPECT_NEAR(points.front().second, points.back().second, 1e-3);
    }
}

TEST_F(GridPlotRender, DoughnutWithAHole) {
    Rendered r;
    render("doughnut", "mark = \"doughnut\"\naes = { value = \"J2:J5\", label = \"I2:I5\" }\n", r);
    const auto wedges = r.svg().select_nodes("//g[starts-with(@id, 'g-')]/polygon");
    ASSERT_EQ(wedges.size(), 4u);
    for (const char* label : {"North", "South", "East", "West"}) {
        EXPECT_EQ(count(r.svg(), std::string("//g[starts-with(@id, 'g-')]/text[text()='") + label + "']"), 1u) << label;
    }
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (const auto& wedge : wedges) {
        EXPECT_EQ(wedge.node().attribute("stroke").as_string(), std::string("white"));
        for (const auto& [x, y] : points_of(wedge.node())) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // The first wedge starts at 12 o'clock.
    const auto first = points_of(wedges[0].node());
    EXPECT_NEAR(first[0].first, (left + right) / 2, 1e-2);
    EXPECT_NEAR(first[0].second, top, 1e-2);
    const testing::Image png(r.png);
    ASSERT_TRUE(png.ok());
    const testing::Pixel hole = png.at(static_cast<int>((left + right) / 2), static_cast<int>((top + bottom) / 2));
    expect_near_colour(hole, 255, 255, 255);
    // Inside the first wedge, off the white outline at 12 o'clock.
    const testing::Pixel ring =
        png.at(static_cast<int>((left + right) / 2 + 12), static_cast<int>(top + 0.1 * (bottom - top)));
    EXPECT_LT(int(ring.r) + ring.g + ring.b, 600) << ring;
}

TEST_F(GridPlotRender, TreemapTilesWithLabelsAndValues) {
    Rendered r;
    render("treemap", "mark = \"treemap\"\naes = { value = \"J2:J5\", label = \"I2:I5\" }\nfill = \"#335577\"\n", r);
    const auto tiles = r.svg().select_nodes("//g[starts-with(@id, 'g-')]/rect[@fill='#335577']");
    ASSERT_EQ(tiles.size(), 4u);
    // The largest part first, in the top-left corner.
    const pugi::xml_node first = tiles[0].node();
    double area = num(first, "width") * num(first, "height");
    for (const auto& tile : tiles) {
        EXPECT_LE(num(tile.node(), "width") * num(tile.node(), "height"), area + 1e-3);
        EXPECT_GE(num(tile.node(), "x"), num(first, "x") - 1e-3);
        EXPECT_GE(num(tile.node(), "y"), num(first, "y") - 1e-3);
    }
    EXPECT_EQ(count(r.svg(), "//g[starts-with(@id, 'g-')]/text[text()='North']"), 1u);
    EXPECT_EQ(count(r.svg(), "//g[starts-with(@id, 'g-')]/text[text()='40']"), 1u);
    EXPECT_EQ(count(r.svg(), "//g[starts-with(@id, 'g-')]/text[@fill='#ffffff']"), 8u);
}

TEST_F(GridPlotRender, WaterfallWithConnectors) {
    Rendered r;
    render("waterfall",
           "mark = \"waterfall\"\naes = { x = \"K2:K5\", y = \"L2:L5\" }\nconnector = true\nshow_values = true\n", r);
    const auto bars = r.svg().select_nodes("//g[starts-with(@id, 'g-')]/rect");
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[2].node().attribute("fill").as_string(), std::string("#ef5350"));
    const auto connectors = r.svg().select_nodes("//g[starts-with(@id, 'g-')]/line[@stroke='#aaaaaa']");
    ASSERT_EQ(connectors.size(), 3u);
    // Each connector leaves the previous bar's right edge at its end level.
    for (std::size_t i = 0; i < 3; ++i) {
        const pugi::xml_node bar = bars[i].node();
        const pugi::xml_node line = connectors[i].node();
        EXPECT_NEAR(num(line, "x1"), num(bar, "x") + num(bar, "width"), 1e-2);
        EXPECT_NEAR(num(line, "x2"), num(bars[i + 1].node(), "x"), 1e-2);
    }
    EXPECT_NEAR(num(connectors[0].node(), "y1"), num(bars[0].node(), "y"), 1e-2);
    // The cells' own display texts label the bars ("y_display").
    for (const char* label : {"100", "20", "-30", "50"}) {
        EXPECT_EQ(count(r.svg(), std::string("//g[starts-with(@id, 'g-')]/text[text()='") + label + "']"), 1u) << label;
    }
}

}  // namespace
}  // namespace plotdsl
