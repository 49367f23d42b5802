// Smooth layers rendered as the plot tool renders a plot over a sheet,
// against fits worked outside our code: over a text x that reads as no
// numbers (month names) the fit runs along the categories as the axis
// places them, each category's point of the fit over the tick that names
// it; over x or y far beyond 1e154 the line and band keep their shape.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

// The data value of a pixel along the side axis, from its first and last
// numeric tick labels.
double side_value(const std::vector<svg_shapes::Tick>& side, double py) {
    const svg_shapes::Tick& a = side.front();
    const svg_shapes::Tick& b = side.back();
    const double va = std::stod(a.label), vb = std::stod(b.label);
    return va + (py - a.at) * (vb - va) / (b.at - a.at);
}

TEST(SmoothRender, OverMonthNamesTheFitRunsAlongTheCategories) {
    // y = 1, 3, 2, 5, 4, 6 over Jan ... Jun at positions 0 ... 5. python3:
    // statistics.linear_regression gives slope 0.8857142857142857 and
    // intercept 1.2857142857142856; the band is z = NormalDist().inv_cdf(0.975)
    // standard errors of the fitted mean, sigma^2 = RSS / (n - 2).
    const char* const csv = "m,y\nJan,1\nFeb,3\nMar,2\nApr,5\nMay,4\nJun,6\n";
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    const double fit[] = {1.2857142857142856, 2.1714285714285713, 3.057142857142857,
                          3.9428571428571426, 4.828571428571428,  5.714285714285714};
    const double lower[] = {-0.0916782780489136, 1.1373411958692425, 2.2475751249044165,
                            3.133289410618702,   3.7944840530120993, 4.336893150522515};
    const double upper[] = {2.6631068494774848, 3.2055159469878998, 3.8667105893812974,
                            4.752424875095583,  5.862658804130757,  7.091678278048914};
    const char* const smooth = "[[layer]]\nmark = \"smooth\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n";
    const char* const points = "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n";
    for (const std::string& plot : {std::string(smooth), std::string(points) + smooth}) {
        SCOPED_TRACE(plot);
        const std::string svg = svg_shapes::render(plot, csv);
        ASSERT_FALSE(svg.empty());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Tick> bottom, side;
        svg_shapes::ticks(doc, bottom, side);
        ASSERT_EQ(bottom.size(), 6u);
        ASSERT_GE(side.size(), 2u);
        for (std::size_t k = 0; k < bottom.size(); ++k) EXPECT_EQ(bottom[k].label, months[k]);

        std::vector<svg_shapes::Point> line, band;
        svg_shapes::vertices(doc, "//polyline", line);
        svg_shapes::vertices(doc, "//polygon", band);
        ASSERT_EQ(line.size(), 6u);
        ASSERT_EQ(band.size(), 12u);  // the upper edge left to right, the lower one back
        for (std::size_t k = 0; k < 6; ++k) {
            SCOPED_TRACE(months[k]);
            EXPECT_NEAR(line[k].first, bottom[k].at, 0.01);
            EXPECT_NEAR(side_value(side, line[k].second), fit[k], 1e-4);
            EXPECT_NEAR(side_value(side, band[k].second), upper[k], 1e-4);
            EXPECT_NEAR(side_value(side, band[11 - k].second), lower[k], 1e-4);
        }
        if (plot.find("points") != std::string::npos) {
            std::vector<svg_shapes::Point> dots;
            svg_shapes::circle_centres(doc, dots);
            ASSERT_EQ(dots.size(), 6u);
            for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(dots[k].first, line[k].first, 0.01);
        }
    }
}

// Points whose squares leave the double range: x or y in units of 1e200.
// The line and band are affine images of the fit, so their pixels keep the
// fit's proportions: python3's statistics.linear_regression over x = 1 ... 5
// and y = 2, 4, 5, 4, 5 gives the fit 2.8, 3.4, 4.0, 4.6, 5.2, and the band's
// half widths (z = NormalDist().inv_cdf(0.975), sigma^2 = RSS / 3) are
// 1.3579028808914055, 0.9601823352710617, 0.7839855938160213 and back.
TEST(SmoothRender, FarBeyondTheSquareRootOfTheDoubleRangeTheFitKeepsItsShape) {
    const double fit[] = {2.8, 3.4, 4.0, 4.6, 5.2};
    const double half[] = {1.3579028808914055, 0.9601823352710617, 0.7839855938160213, 0.9601823352710617,
                           1.3579028808914055};
    struct Sheet {
        const char* csv;
        bool x_on_axis;  // whether the axis spans the x values (not when their span is beyond the range)
    };
    const Sheet sheets[] = {
        {"x,y\n1e200,2\n2e200,4\n3e200,5\n4e200,4\n5e200,5\n", true},
        {"x,y\n1,2e200\n2,4e200\n3,5e200\n4,4e200\n5,5e200\n", true},
        {"x,y\n-1e308,2\n-5e307,4\n0,5\n5e307,4\n1e308,5\n", false},
    };
    for (const auto& [csv, x_on_axis] : sheets) {
        SCOPED_TRACE(csv);
        const std::string svg =
            svg_shapes::render("[[layer]]\nmark = \"smooth\"\naes = { x = \"A2:A6\", y = \"B2:B6\" }\n", csv);
        ASSERT_FALSE(svg.empty());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        std::vector<svg_shapes::Point> line, band;
        svg_shapes::vertices(doc, "//polyline", line);
        svg_shapes::vertices(doc, "//polygon", band);
        ASSERT_EQ(line.size(), 5u);
        ASSERT_EQ(band.size(), 10u);
        // Pixels per unit of the fit, from its two ends; y grows downwards.
        const double scale = (line[0].second - line[4].second) / (fit[4] - fit[0]);
        ASSERT_GT(scale, 0.0);
        for (std::size_t k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR((line[0].second - line[k].second) / scale, fit[k] - fit[0], 1e-4);
            EXPECT_NEAR((line[k].second - band[k].second) / scale, half[k], 1e-4);
            EXPECT_NEAR((band[9 - k].second - line[k].second) / scale, half[k], 1e-4);
            // The points stand evenly along x.
            if (x_on_axis) EXPECT_NEAR(line[k].first - line[0].first, k * (line[4].first - line[0].first) / 4, 0.01);
        }
    }
}

}  // namespace
}  // namespace plotdsl
