// A plot of six guide and distribution layers (a highlight, a ribbon, a
// beeswarm under violins with inner boxes, labelled texts and an hline at
// the values' mean) rendered by plot-render from a CSV file, as a user
// renders one: the SVG's elements per layer, the violins' white medians,
// the violin fill in the PNG within its half width and not beyond it, and
// a log without layers left undrawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plotdsl/tests/png_image.h"

namespace plotdsl {
namespace {

std::string guide_plot_render_read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double guide_plot_render_num(const pugi::xml_node& node, const char* name) { return std::stod(node.attribute(name).value()); }

std::size_t guide_plot_render_count(const pugi::xml_node& svg, const std::string& xpath) { return svg.select_nodes(xpath.c_str()).size(); }

// The largest x of a polygon's points.
double right_edge(const pugi::xml_node& polygon) {
    double right = -1e300;
    const std::string points = polygon.attribute("points").value();
    for (std::size_t at = 0; at < points.size();) {
        const std::size_t comma = points.find(',', at);
        if (comma == std::string::npos) break;
        right = std::max(right, std::stod(points.substr(at, comma - at)));
        const std::size_t space = points.find(' ', comma);
        at = space == std::string::npos ? points.size() : space + 1;
    }
    return right;
}

TEST(GuidePlotRender, SixLayersFromACsv) {
    const std::filesystem::path data = VX_PLOTDSL_TEST_DATA;
    const std::filesystem::path out = std::filesystem::temp_directory_path() / ("vx_guide_layers_" + std::to_string(::getpid()));
    std::filesystem::remove(out.string() + ".svg");
    std::filesystem::remove(out.string() + ".png");
    const std::string log_path = out.string() + ".log";
    const std::string command = std::string("'") + VX_PLOT_RENDER + "' '" + (data / "guide_layers.toml").string() +
                                "' '" + (data / "guide_layers.csv").string() + "' '" + out.string() +
                                "' >/dev/null 2>'" + log_path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << guide_plot_render_read_text(log_path);
    const std::string log = guide_plot_render_read_text(log_path);
    EXPECT_EQ(log.find("is not drawn yet"), std::string::npos) << log;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(guide_plot_render_read_text(out.string() + ".svg").c_str()));
    const pugi::xml_node svg = doc.child("svg");

    EXPECT_EQ(guide_plot_render_count(svg, "//rect[@fill='#eeeeee']"), 1u);      // highlight
    EXPECT_EQ(guide_plot_render_count(svg, "//polygon[@fill='#99cc99']"), 1u);   // ribbon
    EXPECT_EQ(guide_plot_render_count(svg, "//circle[@fill='#0000aa']"), 14u);   // beeswarm, one per value
    EXPECT_EQ(guide_plot_render_count(svg, "//polygon[@fill='#ff8800']"), 2u);   // violin outlines
    EXPECT_EQ(guide_plot_render_count(svg, "//rect[@fill='#222222']"), 2u);      // inner boxes
    EXPECT_EQ(guide_plot_render_count(svg, "//line[@stroke='#222222']"), 2u);    // whiskers
    EXPECT_EQ(guide_plot_render_count(svg, "//line[@stroke='#cc0000']"), 1u);    // hline
    for (const char* label : {"lo", "mid", "hi"}) {
        EXPECT_EQ(guide_plot_render_count(svg, std::string("//g[starts-with(@id, 'g-')]/text[text()='") + label + "']"), 1u) << label;
    }

    // The medians: white bars across the boxes at 4 and 6; the mean, 5,
    // lies halfway between them, where the hline is.
    const auto medians = svg.select_nodes("//line[@stroke='#ffffff']");
    ASSERT_EQ(medians.size(), 2u);
    const pugi::xml_node first = medians[0].node();
    const pugi::xml_node second = medians[1].node();
    EXPECT_EQ(first.attribute("stroke-width").as_string(), std::string("1.5"));
    const pugi::xml_node hline = svg.select_node("//line[@stroke='#cc0000']").node();
    EXPECT_NEAR(guide_plot_render_num(hline, "y1"), (guide_plot_render_num(first, "y1") + guide_plot_render_num(second, "y1")) / 2, 1e-3);

    // In the PNG, on the first median's row: the violin fill beside the box,
    // and none of it a few pixels past the outline's half width.
    const testing::Image png([&] {
        const std::string bytes = guide_plot_render_read_text(out.string() + ".png");
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }());
    ASSERT_TRUE(png.ok());
    const double centre = (guide_plot_render_num(first, "x1") + guide_plot_render_num(first, "x2")) / 2;
    const double half_box = (guide_plot_render_num(first, "x2") - guide_plot_render_num(first, "x1")) / 2;
    const int row = static_cast<int>(std::lround(guide_plot_render_num(first, "y1"))) + 3;
    EXPECT_EQ(png.hex_at(static_cast<int>(centre + half_box + 5), row), "#ff8800");
    const double edge = right_edge(svg.select_nodes("//polygon[@fill='#ff8800']")[0].node());
    EXPECT_GT(edge - centre, half_box + 10);
    for (int x = static_cast<int>(edge) + 3; x < static_cast<int>(edge) + 40; ++x) {
        EXPECT_NE(png.hex_at(x, row), "#ff8800") << x;
    }
}

// A text, label or pie layer given an enormous size: plot-render still
// writes both files. The SVG keeps the size as written; the PNG, whose
// renderer aborts the process on text of millions of pixels, is drawn.
TEST(GuidePlotRender, EnormousTextSizesStillRender) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vx_huge_text_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream csv(dir / "data.csv");
        csv << "x,y,name\n1,3,alpha\n2,5,beta\n3,4,gamma\n";
    }
    const struct {
        const char* mark;
        const char* params;
        const char* size_text;
    } cases[] = {
        {"text", "size = 1e7", "font-size=\"13333333\""},
        {"label", "size = 3e6", "font-size=\"4000000\""},
        {"pie", "label_size = 1e9", "font-size=\"1000000000\""},
    };
    for (const auto& c : cases) {
        {
            std::ofstream toml(dir / "plot.toml");
            toml << "[plot]\nwidth = 300\nheight = 200\n[[layer]]\nmark = \"" << c.mark
                 << "\"\naes = { x = \"A2:A4\", y = \"B2:B4\", value = \"B2:B4\", label = \"C2:C4\" }\nparams = { "
                 << c.params << " }\n";
        }
        const std::filesystem::path out = dir / c.mark;
        const std::string log_path = out.string() + ".log";
        const std::string command = std::string("'") + VX_PLOT_RENDER + "' '" + (dir / "plot.toml").string() + "' '" +
                                    (dir / "data.csv").string() + "' '" + out.string() + "' >/dev/null 2>'" +
                                    log_path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << c.mark << ": " << guide_plot_render_read_text(log_path);
        const std::string svg = guide_plot_render_read_text(out.string() + ".svg");
        EXPECT_NE(svg.find(c.size_text), std::string::npos) << c.mark;
        const std::string bytes = guide_plot_render_read_text(out.string() + ".png");
        const testing::Image png(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_TRUE(png.ok()) << c.mark;
        EXPECT_EQ(png.width(), 300) << c.mark;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plotdsl
