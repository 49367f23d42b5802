// Marks that compute their own statistic, rendered as the plot tool renders
// a plot over a sheet with that statistic also named on the layer: a
// histogram with stat = "bin" counts its rows once (not its bin centres),
// and a violin with stat = "violin" outlines the density of its rows (not of
// the density's grid), exactly as without the stat.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

// 40 values from 3.2 to 7.6; 4.3, 5.4 and 6.5 lie on edges of the 8 bins
// 0.55 wide. Counted with python3's fractions over the typed decimals, each
// bin [lo + k w, lo + (k + 1) w) with the largest value in the last:
const char* const kValues[] = {"6.2", "7.0", "3.9", "3.7", "5.6", "7.6", "5.6", "3.3", "3.9", "5.0",
                               "6.4", "5.0", "4.5", "4.7", "5.3", "4.0", "5.0", "5.4", "7.5", "5.0",
                               "6.5", "3.5", "6.3", "5.3", "4.3", "5.0", "6.4", "4.6", "6.6", "7.3",
                               "7.4", "7.4", "3.2", "5.6", "4.0", "6.4", "5.2", "5.4", "5.7", "4.2"};
const double kCounts[] = {4, 5, 4, 8, 6, 5, 3, 5};

std::string values_csv(const char* second_column) {
    std::string csv = std::string("x,") + second_column + "\n";
    for (std::size_t i = 0; i < std::size(kValues); ++i) csv += std::string(kValues[i]) + (i < 20 ? ",a\n" : ",b\n");
    return csv;
}

TEST(MarkOwnStatRender, AHistogramNamingTheBinStatCountsItsRowsOnce) {
    for (const char* stat : {"", "stat = \"bin\"\n", "stat = \"stat_bin\"\n"}) {
        SCOPED_TRACE(stat);
        const std::string svg = svg_shapes::render(
            std::string("[[layer]]\nmark = \"histogram\"\nbins = 8\n") + stat + "aes = { x = \"A2:A41\" }\n",
            values_csv("g"));
        ASSERT_FALSE(svg.empty());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        ASSERT_GE(side.size(), 2u);
        const double v0 = std::stod(side.front().label), v1 = std::stod(side.back().label);
        const auto count_at = [&](double py) {
            return v0 + (py - side.front().at) * (v1 - v0) / (side.back().at - side.front().at);
        };
        std::vector<double> heights;
        for (const pugi::xpath_node& n : doc.select_nodes("//rect[@clip-path]")) {
            heights.push_back(count_at(svg_shapes::num(n.node(), "y")));
        }
        ASSERT_EQ(heights.size(), std::size(kCounts));
        for (std::size_t k = 0; k < heights.size(); ++k) EXPECT_NEAR(heights[k], kCounts[k], 1e-3) << "bin " << k;
    }
}

// Each violin spans its values' smallest minus and largest plus 2.5
// bandwidths, h = 0.9 min(sd, IQR / 1.34) n^-0.2 (python3: statistics.stdev
// and statistics.quantiles(method="inclusive")): 2.031838925054739 to
// 8.868161074945261 for the first 20 rows (a), 1.6253079832607153 to
// 8.974692016739285 for the others (b).
TEST(MarkOwnStatRender, AViolinNamingTheViolinStatOutlinesItsRows) {
    const std::string csv = values_csv("g");
    const double extents[2][2] = {{2.031838925054739, 8.868161074945261}, {1.6253079832607153, 8.974692016739285}};
    std::vector<svg_shapes::Point> own;
    for (const char* stat : {"", "stat = \"violin\"\n", "stat = \"stat_violin\"\n"}) {
        SCOPED_TRACE(stat);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg_shapes::render(std::string("[[layer]]\nmark = \"violin\"\n") + stat +
                                                           "aes = { x = \"B2:B41\", y = \"A2:A41\" }\n",
                                                       csv)
                                        .c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        ASSERT_GE(side.size(), 2u);
        const double v0 = std::stod(side.front().label), v1 = std::stod(side.back().label);
        const auto value_at = [&](double py) {
            return v0 + (py - side.front().at) * (v1 - v0) / (side.back().at - side.front().at);
        };
        const pugi::xpath_node_set polygons = doc.select_nodes("//polygon");
        ASSERT_EQ(polygons.size(), 2u);
        std::vector<svg_shapes::Point> all;
        for (std::size_t g = 0; g < 2; ++g) {
            std::vector<svg_shapes::Point> outline;
            svg_shapes::point_list(polygons[g].node().attribute("points").value(), outline);
            ASSERT_FALSE(outline.empty());
            double top = outline[0].second, bottom_px = outline[0].second;
            for (const auto& [px, py] : outline) {
                top = std::min(top, py);
                bottom_px = std::max(bottom_px, py);
            }
            EXPECT_NEAR(value_at(bottom_px), extents[g][0], 1e-3) << "group " << g;
            EXPECT_NEAR(value_at(top), extents[g][1], 1e-3) << "group " << g;
            all.insert(all.end(), outline.begin(), outline.end());
        }
        if (own.empty()) {
            own = all;
        } else {
            EXPECT_EQ(all, own);
        }
    }
}

}  // namespace
}  // namespace plotdsl
