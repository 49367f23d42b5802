// A smooth layer over a text x that reads as no numbers (month names),
// rendered as the plot tool renders a plot over a sheet: the fit runs
// along the categories as the axis places them, its line and band stand
// on the values worked outside our code, and each category's point of the
// fit sits over the tick that names it.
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

TEST(StatTextXRender, SmoothOverMonthNamesFitsAlongTheCategories) {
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

}  // namespace
}  // namespace plotdsl
