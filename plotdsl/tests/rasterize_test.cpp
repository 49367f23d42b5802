/*
 * Checks the way from plot primitives to pictures: plots are built in memory, written as SVG, and
 * then parsed back, compared as text after the renderer's rewrite, or rasterized and sampled pixel
 * by pixel. bar_plot is the fixture shared by the structure test and several raster tests, so its
 * coordinates are the source of the numbers they expect. png_of turns a raster result into bytes
 * and reports any other outcome as a test failure. Two more tests cover the font database: one
 * instance shared between threads, and the names it falls back to.
 */
#include "plotdsl/draw/rasterize.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plotdsl/axis/axis_drawing.h"
#include "plotdsl/draw/font_database.h"
#include "plotdsl/draw/svg_writer.h"
#include "png_image.h"

namespace plotdsl {
namespace {

using testing::Image;
using testing::Pixel;

// Byte forms of the fills in bar_plot and of the axis colour: #0072b2 becomes 0x00, 0x72, 0xb2.
// Comparisons are exact, so a sample point must lie inside a shape, away from blended edges.
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kBlue{0x00, 0x72, 0xb2, 255};
constexpr Pixel kOrange{0xd5, 0x5e, 0x00, 255};
constexpr Pixel kAxis{0x1a, 0x1a, 0x1a, 255};

// The rectangle refers to clip region 1 by number, so a plot that uses this helper needs a
// ClipRect with that id, as bar_plot provides.
prim::Group bar(float x, float y, float w, float h, const char* fill, std::uint64_t row) {
    prim::Group g;
    g.children = {prim::Rect{.x = x, .y = y, .width = w, .height = h, .fill = fill, .clip = 1u}};
    g.role = DataRowRole{};
    g.row_index = row;
    g.hover_serial = next_element_id();
    return g;
}

// Two bars in a 500 x 320 panel at (60, 20), with both axes.
BuiltPlot bar_plot(bool with_background) {
    BuiltPlot plot;
    plot.width = 600;
    plot.height = 400;
    if (with_background) plot.background = "#ffffff";
    plot.primitives.push_back(prim::ClipRect{1, 60, 20, 500, 320});
    // Both bars stand on the panel's bottom edge at y = 340: 100 + 240 for the blue one, 200 + 140
    // for the orange one. They cover x from 100 to 180 and from 300 to 380.
    plot.primitives.push_back(bar(100, 100, 80, 240, "#0072b2", 0));
    plot.primitives.push_back(bar(300, 200, 80, 140, "#d55e00", 1));
    PanelFrame scales;
    scales.rect = {60, 20, 500, 320};
    const PlotStyle style;
    // Tick positions are fractions of the panel and fall on the bar centres: 60 + 0.16 * 500 = 140
    // and 60 + 0.56 * 500 = 340.
    draw_x_axis({{"a", 0.16}, {"b", 0.56}}, scales, style, style.font_family, std::nullopt,
                plot.primitives);
    draw_y_axis({{"0", 0}, {"50", 0.5}, {"100", 1}}, scales, style, style.font_family, std::nullopt,
                plot.primitives);
    return plot;
}

std::vector<std::uint8_t> png_of(const RasterResult& result) {
    const auto* png = std::get_if<raster::Png>(&result);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The caller gets an empty vector and goes on.
    EXPECT_TRUE(png) << "result tag " << result.index();
    return png ? png->bytes : std::vector<std::uint8_t>{};
}

// First in this file: under ctest each test has its own process, so this is
// the first use of the shared database.
TEST(FontDatabase, SharedDatabaseIsBuiltOnceAcrossThreads) {
    std::shared_ptr<const FontDatabase> a;
    std::shared_ptr<const FontDatabase> b;
    std::thread first([&] { a = shared_font_database(); });
    std::thread second([&] { b = shared_font_database(); });
    // Both joins must come before a and b are read, since the threads write them without a lock.
    first.join();
    second.join();
    // Two null pointers would pass the equality check below, so one of them has to be shown
    // non-null first.
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), shared_font_database().get());
}

TEST(BarPlotSvg, StructureOfTheDocument) {
    const std::string svg = plot_to_svg(bar_plot(true));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg;
    const pugi::xml_node root = doc.child("svg");
    EXPECT_STREQ(root.attribute("viewBox").value(), "0 0 600 400");
    // SVG paints in document order, so the background has to come first or it would cover the
    // bars.
    EXPECT_STREQ(root.first_child().name(), "rect");
    EXPECT_STREQ(root.first_child().attribute("fill").value(), "#ffffff");
    EXPECT_EQ(root.select_nodes("defs/clipPath").size(), 1u);
    // The number in the id is the one given to ClipRect, and the bars' clip-path must name the
    // same id.
    EXPECT_STREQ(root.select_node("defs/clipPath").node().attribute("id").value(), "clip-1");

    const auto bars = root.select_nodes("g[@id]");
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_STREQ(bars[0].node().attribute("id").value(), "g-1");
    EXPECT_STREQ(bars[1].node().attribute("id").value(), "g-2");
    const pugi::xml_node first = bars[0].node().child("rect");
    EXPECT_STREQ(first.attribute("fill").value(), "#0072b2");
    EXPECT_STREQ(first.attribute("clip-path").value(), "url(#clip-1)");
    EXPECT_STREQ(first.attribute("height").value(), "240");

    // The two axis groups: lines, ticks and labels.
    const auto axes = root.select_nodes("g[not(@id)]");
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].node().select_nodes("rect").size(), 3u);  // line + 2 ticks
    EXPECT_EQ(axes[0].node().select_nodes("text").size(), 2u);
    EXPECT_EQ(axes[1].node().select_nodes("rect").size(), 4u);  // line + 3 ticks
    const pugi::xml_node x_line = axes[0].node().child("rect");
    // 340 is the panel's bottom edge, 20 + 320.
    EXPECT_STREQ(x_line.attribute("y").value(), "340");
    EXPECT_STREQ(x_line.attribute("fill").value(), "#1a1a1a");
    const pugi::xml_node label = axes[0].node().child("text");
    // The label sits at its tick, 60 + 0.16 * 500 = 140. With a hanging baseline y is the top of
    // the text, here 6 units below the axis line.
    EXPECT_STREQ(label.attribute("x").value(), "140");
    EXPECT_STREQ(label.attribute("y").value(), "346");
    EXPECT_STREQ(label.attribute("dominant-baseline").value(), "hanging");
    EXPECT_STREQ(label.child_value(), "a");
}

// The requested size equals the plot's own, so one plot unit is one pixel and the sample points
// can be read straight off bar_plot.
TEST(Rasterize, PixelsAtTheCanvasScale) {
    const auto png = png_of(svg_rasterize(plot_to_svg(bar_plot(true)), 600, 400));
    Image image(png);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), 600);
    EXPECT_EQ(image.height(), 400);
    EXPECT_EQ(image.at(140, 300), kBlue);
    EXPECT_EQ(image.at(340, 250), kOrange);
    EXPECT_EQ(image.at(5, 5), kWhite);
    EXPECT_EQ(image.at(250, 340), kAxis);  // the x axis line, between ticks
    EXPECT_EQ(image.at(60, 200), kAxis);   // the y axis line at round(59.5)
}

// The pixels handed to a caller that draws them at once are the PNG's, with
// or without a background: equal alpha everywhere, equal colours where
// opaque (the PNG is read back premultiplied here).
TEST(Rasterize, PixelsEqualThePngsPixels) {
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background);
        const std::string svg = plot_to_svg(bar_plot(background));
        // 300 x 250 scales x by 0.5 and y by 0.625, so the blue bar's top lands at 62.5. Such
        // partly covered edges give translucent pixels when there is no background.
        const auto png = png_of(svg_rasterize(svg, 300, 250));
        Image image(png);
        ASSERT_TRUE(image.ok());
        const PixelsResult drawn = svg_rasterize_pixels(svg, 300, 250);
        const auto* pixels = std::get_if<RasterPixels>(&drawn);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(pixels->width, 300u);
        ASSERT_EQ(pixels->height, 250u);
        ASSERT_EQ(pixels->rgba.size(), 300u * 250u * 4u);
        std::size_t differ = 0;
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 300; ++x) {
                // Rows are packed without padding, four bytes a pixel. The last pixel (299, 249)
                // starts at (249 * 300 + 299) * 4 = 299996, which is why the size is asserted
                // before indexing.
                const std::uint8_t* p = &pixels->rgba[(static_cast<std::size_t>(y) * 300 + x) * 4];
                const Pixel q = image.at(x, y);
                // Mismatches are counted, so a bad picture gives one failure instead of up to
                // 75000.
                differ += q.a != p[3] || (p[3] == 255 && !(q == Pixel{p[0], p[1], p[2], p[3]}));
            }
        EXPECT_EQ(differ, 0u);
    }
    // The pixel variant reports the same kinds of failure as svg_rasterize: a zero side, then
    // markup that does not parse.
    EXPECT_TRUE(std::holds_alternative<raster::BadSize>(svg_rasterize_pixels(plot_to_svg(bar_plot(true)), 0, 10)));
    EXPECT_TRUE(std::holds_alternative<raster::ParseError>(svg_rasterize_pixels("<svg", 10, 10)));
}

TEST(Rasterize, StretchesToTheRequestedAspect) {
    const auto png = png_of(svg_rasterize(plot_to_svg(bar_plot(true)), 600, 600));
    Image image(png);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.height(), 600);
    // A fit that kept the aspect ratio would stay at scale 1 and centre the plot 100 pixels down,
    // putting the bar top at 200, so this point would miss the bar.
    EXPECT_EQ(image.at(140, 160), kBlue);   // bar top at 100 * 1.5
    EXPECT_EQ(image.at(140, 140), kWhite);
    EXPECT_EQ(image.at(140, 595), kWhite);  // no letterbox band
    EXPECT_EQ(image.at(5, 0), kWhite);
    EXPECT_EQ(image.at(250, 510), kAxis);   // 340 * 1.5
}

TEST(Rasterize, NoBackgroundLeavesTransparentPixels) {
    const auto png = png_of(svg_rasterize(plot_to_svg(bar_plot(false)), 300, 200));
    Image image(png);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.at(2, 2).a, 0);
    // The point maps back to (140, 300) in the plot, inside the blue bar.
    EXPECT_EQ(image.at(70, 150), kBlue);  // half scale
}

TEST(Rasterize, FailuresAreValues) {
    const std::string svg = plot_to_svg(bar_plot(true));
    const RasterResult not_xml = svg_rasterize("plot <b>", 10, 10);
    ASSERT_TRUE(std::holds_alternative<raster::ParseError>(not_xml));
    EXPECT_FALSE(std::get<raster::ParseError>(not_xml).message.empty());
    // Naming std::pair once fixes the element type for the braced entries after it. The last size
    // is short in height but very wide: at four bytes a pixel its row takes 2^31 bytes, one more
    // than a signed 32-bit int can hold.
    for (auto [w, h] : {std::pair{0u, 10u}, {10u, 0u}, {40000u, 10u}, {10u, 40000u}, {536870912u, 1u}}) {
        EXPECT_TRUE(std::holds_alternative<raster::BadSize>(svg_rasterize(svg, w, h))) << w << "x" << h;
    }
    // 32767 is the largest side a cairo image surface takes, so this width must still succeed.
    EXPECT_TRUE(std::holds_alternative<raster::Png>(svg_rasterize(svg, 32767, 1)));
    // The requested size is fine in these two cases. The document's own size is absent or zero,
    // which leaves nothing to scale from.
    const std::string sizeless = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";
    EXPECT_TRUE(std::holds_alternative<raster::BadSize>(svg_rasterize(sizeless, 10, 10)));
    const std::string zero = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"5\"></svg>";
    EXPECT_TRUE(std::holds_alternative<raster::BadSize>(svg_rasterize(zero, 10, 10)));
}

TEST(Rasterize, PngFileReadsBackAtTheRequestedSize) {
    const auto png = png_of(svg_rasterize(plot_to_svg(bar_plot(true)), 321, 123));
    // The process id keeps test processes that run at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("vantorix_plot_" + std::to_string(::getpid()) + ".png");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before cairo opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    // The picture is already in memory. Removing the file before the assertion means a failed read
    // leaves nothing behind.
    std::filesystem::remove(path);
    // cairo reports a failed read through the status of the surface it returns, not through a null
    // pointer.
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 321);
    EXPECT_EQ(cairo_image_surface_get_height(read), 123);
    cairo_surface_destroy(read);
}

TEST(BaselineShifts, RewriteOnlyTheCopyGivenToTheRenderer) {
    BuiltPlot plot{.width = 100, .height = 50};
    // The second text holds a backslash followed by the letter n, not a newline character. It is
    // still split into two lines.
    plot.primitives = {
        prim::Text{.x = 1, .y = 2, .text = "m", .fill = "#000", .baseline = TextBaseline::Middle},
        prim::Text{.x = 1, .y = 2, .text = "h\\ni", .fill = "#000", .baseline = TextBaseline::Hanging},
        prim::Text{.x = 1, .y = 2, .text = "a", .fill = "#000"},
    };
    const std::string svg = plot_to_svg(plot);
    // Middle and hanging baselines become dy shifts of 0.35em and 0.75em, while the automatic one
    // keeps its attribute. In the two-line text the shift goes on the first tspan, and the second
    // moves down by 15, which is 1.25 times the font size of 12.
    EXPECT_EQ(svg_for_renderer(svg),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">\n"
              "<text x=\"1\" y=\"2\" font-size=\"12\" fill=\"#000\" text-anchor=\"start\" dy=\"0.35em\">m</text>\n"
              "<text x=\"1\" y=\"2\" font-size=\"12\" fill=\"#000\" text-anchor=\"start\"><tspan x=\"1\" "
              "dy=\"0.75em\">h</tspan><tspan x=\"1\" dy=\"15\">i</tspan></text>\n"
              "<text x=\"1\" y=\"2\" font-size=\"12\" fill=\"#000\" text-anchor=\"start\" "
              "dominant-baseline=\"auto\">a</text>\n</svg>");
    EXPECT_EQ(svg_for_renderer("no svg at all"), "no svg at all");
}

// An element that paints only a fill or only a stroke can carry its opacity on that paint. The
// rectangle with both keeps plain opacity, because the inner half of its stroke overlaps the fill,
// and separate opacities would let the fill show through there.
TEST(RendererCopy, FoldsSinglePaintOpacityAndUnwrapsGroups) {
    prim::Group row;
    row.hover_serial = 5u;
    row.children = {prim::Circle{.cx = 1, .cy = 2, .r = 3, .fill = "#f00", .opacity = 0.5f, .clip = 1u}};
    prim::Group plain;
    plain.children = {
        prim::Line{.x2 = 4, .stroke = Stroke{"#000"}, .opacity = 0.25f},
        prim::Rect{.width = 2, .height = 2, .fill = "#0f0", .stroke = Stroke{"#000"}, .opacity = 0.5f},
        prim::Polyline{.points = {{0, 0}, {1, 1}}, .stroke = Stroke{"#00f"}, .opacity = 0.5f},
    };
    BuiltPlot plot{.width = 10, .height = 10};
    plot.primitives = {prim::ClipRect{1, 0, 0, 10, 10}, row, plain};
    const std::string svg = plot_to_svg(plot);
    EXPECT_EQ(svg_for_renderer(svg),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">\n"
              "<defs>\n<clipPath id=\"clip-1\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></clipPath>\n</defs>\n"
              "<circle cx=\"1\" cy=\"2\" r=\"3\" fill=\"#f00\" stroke=\"none\" fill-opacity=\"0.5\" clip-path=\"url(#clip-1)\"/>\n"
              "<line x1=\"0\" y1=\"0\" x2=\"4\" y2=\"0\" stroke=\"#000\" stroke-opacity=\"0.25\"/>\n"
              "<rect x=\"0\" y=\"0\" width=\"2\" height=\"2\" fill=\"#0f0\" stroke=\"#000\" opacity=\"0.5\"/>\n"
              "<polyline points=\"0,0 1,1\" fill=\"none\" stroke=\"#00f\" stroke-opacity=\"0.5\"/>\n"
              "</svg>");
    // Documents from elsewhere keep their structure.
    const std::string foreign = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">\n<g id=\"g-1\">\n"
                                "<circle r=\"1\" fill=\"#000\" stroke=\"none\" opacity=\"0.5\"/>\n</g>\n"
                                "<use href=\"#g-1\"/>\n</svg>";
    // The use element points at the group's id, so unwrapping the group would break the reference.
    // The circle's opacity stays unfolded too.
    EXPECT_EQ(svg_for_renderer(foreign), foreign);
}

TEST(Rasterize, FoldedOpacityPaintsLikeGroupOpacity) {
    BuiltPlot plot{.background = "#ffffff", .width = 20, .height = 20};
    plot.primitives = {prim::Rect{.width = 20, .height = 20, .fill = "#000000", .opacity = 0.5f}};
    Image folded(png_of(svg_rasterize(plot_to_svg(plot), 20, 20)));
    // A document from elsewhere takes the renderer's group opacity path.
    std::string foreign = plot_to_svg(plot);
    // The reference matches no element, so it paints nothing and changes only which path the
    // document takes.
    foreign.insert(foreign.find("</svg>"), "<use href=\"#none\"/>\n");
    Image grouped(png_of(svg_rasterize(foreign, 20, 20)));
    ASSERT_TRUE(folded.ok() && grouped.ok());
    EXPECT_EQ(folded.at(10, 10), grouped.at(10, 10));
    // Half of 255 is 127.5, and the tolerance accepts rounding either way.
    EXPECT_NEAR(folded.at(10, 10).r, 128, 1);  // half-way black over white
}

TEST(FontDatabase, GenericFamilies) {
    const auto system = shared_font_database();
    const std::string& sans = system->generic_family(GenericFamily::SansSerif);
    // Arial is also the fallback name, returned even if it is not installed, so only another
    // answer must be a family the database has.
    if (sans != "Arial") {
        EXPECT_TRUE(system->has_family(sans)) << sans;
    }
    EXPECT_EQ(system->generic_family(GenericFamily::Serif), "Times New Roman");
    EXPECT_EQ(system->generic_family(GenericFamily::Cursive), "Comic Sans MS");
    EXPECT_EQ(system->generic_family(GenericFamily::Fantasy), "Impact");
    EXPECT_EQ(system->generic_family(GenericFamily::Monospace), "Courier New");

    const auto empty_dir = std::filesystem::temp_directory_path() /
                           ("vantorix_no_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty_dir);
    const auto bare = FontDatabase::load_folders({empty_dir.string()});
    // The folder can go once loading has returned; the checks below query the database without it.
    std::filesystem::remove_all(empty_dir);
    EXPECT_EQ(bare->generic_family(GenericFamily::SansSerif), "Arial");
    // Only the folders passed in count, so this holds even on a machine that has the font
    // installed.
    EXPECT_FALSE(bare->has_family("DejaVu Sans"));
}

}  // namespace
}  // namespace plotdsl
