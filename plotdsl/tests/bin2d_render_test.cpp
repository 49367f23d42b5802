// The bins of a bin2d stat drawn by the grid marks, rendered as the plot
// tool renders a plot over a sheet: each bin stands where it lies on the
// axes, under the points it counts, coloured (and, on a heatmap, labelled)
// by its count; the counts are no position on the y axis.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

// Six points over x and y from 0 to 3: three at (0, 0), two at (0, 3), one
// each at (1.5, 1.5) and (3, 3). With 30 bins a side each bin is 0.1 wide
// and tall; the points fall into the bins [0, 0.1] x [0, 0.1] (3),
// [0, 0.1] x [2.9, 3] (2), [1.5, 1.6] x [1.5, 1.6] (1) and [2.9, 3] x
// [2.9, 3] (1), listed by x bin, then y bin.
const char* const kBinCsv = "x,y\n0,0\n0,0\n0,0\n0,3\n0,3\n1.5,1.5\n3,3\n";

struct Bin {
    double x0, x1, y0, y1;  // data units
    const char* tile_fill;  // the blue ramp at count / largest count
    const char* heat_fill;  // the palette's first to second colour likewise
    const char* label;
};

// Fills from the ramp's channels at t = 1, 2/3 and 1/3, rounded half away
// from zero (worked in python3 with 32-bit floats).
const Bin kBins[] = {
    {0.0, 0.1, 0.0, 0.1, "#08306b", "#d55e00", "3"},
    {0.0, 0.1, 2.9, 3.0, "#58749c", "#8e653b", "2"},
    {1.5, 1.6, 1.5, 1.6, "#a7b7ce", "#476b77", "1"},
    {2.9, 3.0, 2.9, 3.0, "#a7b7ce", "#476b77", "1"},
};

std::vector<pugi::xml_node> layer_rects(const pugi::xml_document& doc) {
    std::vector<pugi::xml_node> out;
    for (const pugi::xpath_node& n : doc.select_nodes("//rect[@clip-path]")) out.push_back(n.node());
    return out;
}

TEST(Bin2dRender, GridMarksDrawEachBinWhereItLiesColouredByItsCount) {
    for (const char* mark : {"tile", "heatmap"}) {
        SCOPED_TRACE(mark);
        const std::string plot = std::string("[[layer]]\nmark = \"") + mark +
                                 "\"\nstat = \"bin2d\"\npadding = 0\naes = { x = \"A2:A8\", y = \"B2:B8\" }\n";
        const std::string svg = svg_shapes::render(plot, kBinCsv);
        ASSERT_FALSE(svg.empty());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        const std::vector<svg_shapes::Box> panels = svg_shapes::panels(doc);
        ASSERT_EQ(panels.size(), 1u);
        const svg_shapes::Box& p = panels[0];
        // The bins span 0 to 3 on both axes, padded by 5% of that on each
        // side as points are: -0.15 to 3.15.
        const auto px = [&](double x) { return p.left + (x + 0.15) / 3.3 * (p.right - p.left); };
        const auto py = [&](double y) { return p.bottom - (y + 0.15) / 3.3 * (p.bottom - p.top); };

        const std::vector<pugi::xml_node> rects = layer_rects(doc);
        ASSERT_EQ(rects.size(), std::size(kBins));
        std::vector<std::string> labels;
        for (const pugi::xpath_node& n : doc.select_nodes("//text[@clip-path]")) labels.push_back(n.node().child_value());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(i);
            const Bin& bin = kBins[i];
            const pugi::xml_node r = rects[i];
            const double x = svg_shapes::num(r, "x"), y = svg_shapes::num(r, "y");
            EXPECT_NEAR(x, px(bin.x0), 0.01);
            EXPECT_NEAR(x + svg_shapes::num(r, "width"), px(bin.x1), 0.01);
            EXPECT_NEAR(y, py(bin.y1), 0.01);
            EXPECT_NEAR(y + svg_shapes::num(r, "height"), py(bin.y0), 0.01);
            EXPECT_EQ(std::string(r.attribute("fill").value()),
                      std::string(std::string(mark) == "tile" ? bin.tile_fill : bin.heat_fill));
        }
        if (std::string(mark) == "heatmap") {
            EXPECT_EQ(labels, (std::vector<std::string>{"3", "2", "1", "1"}));
        } else {
            EXPECT_TRUE(labels.empty());
        }
    }
}

// Beside a points layer the axes hold the points and the bins, not the
// counts: every point's circle lies in the tile of its bin, and the y axis
// names nothing beyond 3 although one bin counts six points.
TEST(Bin2dRender, BinsStandUnderThePointsTheyCount) {
    const char* const csv = "x,y\n0,0\n0,0\n0,0\n0,0\n0,0\n0,0\n0,3\n3,0\n3,3\n";
    const std::string svg = svg_shapes::render(
        "[[layer]]\nmark = \"tile\"\nstat = \"bin2d\"\naes = { x = \"A2:A10\", y = \"B2:B10\" }\n"
        "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A10\", y = \"B2:B10\" }\n",
        csv);
    ASSERT_FALSE(svg.empty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    const std::vector<pugi::xml_node> rects = layer_rects(doc);
    ASSERT_EQ(rects.size(), 4u);
    std::vector<svg_shapes::Point> centres;
    svg_shapes::circle_centres(doc, centres);
    ASSERT_EQ(centres.size(), 9u);
    for (const auto& [cx, cy] : centres) {
        SCOPED_TRACE(testing::Message() << cx << "," << cy);
        int inside = 0;
        for (const pugi::xml_node& r : rects) {
            const double x = svg_shapes::num(r, "x"), y = svg_shapes::num(r, "y");
            if (cx >= x - 0.01 && cx <= x + svg_shapes::num(r, "width") + 0.01 && cy >= y - 0.01 &&
                cy <= y + svg_shapes::num(r, "height") + 0.01) {
                ++inside;
            }
        }
        EXPECT_EQ(inside, 1);
    }
    // The bin of six points is the darkest, the bins of one the lightest.
    EXPECT_EQ(std::string(rects[0].attribute("fill").value()), "#08306b");
    std::vector<svg_shapes::Tick> bottom, side;
    svg_shapes::ticks(doc, bottom, side);
    ASSERT_FALSE(side.empty());
    for (const svg_shapes::Tick& t : side) EXPECT_LE(std::stod(t.label), 3.0) << t.label;
}

}  // namespace
}  // namespace plotdsl
