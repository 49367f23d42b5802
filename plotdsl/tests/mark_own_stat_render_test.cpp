// Marks that compute their own statistic, rendered as the plot tool renders
// a plot over a sheet with a statistic also named on the layer: a histogram
// with stat = "bin" counts its rows once (not its bin centres), and a
// violin with stat = "violin" outlines the stat's densities of its rows
// (not a density of the stat's grid).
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

// A violin outlines a density of each category's rows: its own estimate,
// or with stat = "violin" the stat's curves, never the density of the
// stat's grid. Worked in python3 (statistics.stdev and
// statistics.quantiles(method="inclusive") for the bandwidths), for the
// first 20 rows (a) and the others (b):
// - the mark's own: min - 2.5 h to max + 2.5 h, h = 0.9 min(sd, IQR / 1.34)
//   n^-0.2;
// - the stat's: min - 3 h to max + 3 h, h = 1.06 sd n^-0.2, over 128 points,
//   each as wide as its density over the largest of both groups (shown at
//   the grid points 0, 32, 64, 96 and 127).
TEST(MarkOwnStatRender, AViolinOutlinesTheDensityOfItsRows) {
    const std::string csv = values_csv("g");
    struct Case {
        const char* stat;
        double extents[2][2];
        bool curve_given;
        double widths[2][5];
    };
    const Case cases[] = {
        {"", {{2.031838925054739, 8.868161074945261}, {1.6253079832607153, 8.974692016739285}}, false, {}},
        {"stat = \"violin\"\n",
         {{1.1546529067678017, 9.745347093232198}, {0.9744352830084777, 9.625564716991523}},
         true,
         {{0.00138, 0.441946, 0.909573, 0.288228, 0.001804}, {0.00133, 0.305869, 0.824397, 0.442507, 0.00276}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stat);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg_shapes::render(std::string("[[layer]]\nmark = \"violin\"\n") + c.stat +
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
        std::vector<std::vector<svg_shapes::Point>> outlines(2);
        double widest = 0;
        for (std::size_t g = 0; g < 2; ++g) {
            svg_shapes::point_list(polygons[g].node().attribute("points").value(), outlines[g]);
            ASSERT_FALSE(outlines[g].empty());
            double top = outlines[g][0].second, bottom_px = outlines[g][0].second;
            for (const auto& [px, py] : outlines[g]) {
                top = std::min(top, py);
                bottom_px = std::max(bottom_px, py);
            }
            EXPECT_NEAR(value_at(bottom_px), c.extents[g][0], 1e-3) << "group " << g;
            EXPECT_NEAR(value_at(top), c.extents[g][1], 1e-3) << "group " << g;
            const std::size_t m = outlines[g].size() / 2;
            for (std::size_t i = 0; i < m; ++i) widest = std::max(widest, outlines[g][i].first - outlines[g][2 * m - 1 - i].first);
        }
        if (!c.curve_given) continue;
        ASSERT_GT(widest, 0);
        for (std::size_t g = 0; g < 2; ++g) {
            // The right edge runs from the last grid point down, the left one
            // back up: grid point i is right[m - 1 - i] and left[m + i].
            const std::size_t m = outlines[g].size() / 2;
            ASSERT_EQ(m, 128u);
            const std::size_t at[] = {0, 32, 64, 96, 127};
            for (std::size_t k = 0; k < 5; ++k) {
                const double across = outlines[g][m - 1 - at[k]].first - outlines[g][m + at[k]].first;
                EXPECT_NEAR(across / widest, c.widths[g][k], 2e-4) << "group " << g << " point " << at[k];
            }
        }
    }
}

}  // namespace
}  // namespace plotdsl
