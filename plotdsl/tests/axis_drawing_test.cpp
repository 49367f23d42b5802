/*
 * Checks the primitives that draw_x_axis and draw_y_axis append to a vector, and the SVG written
 * from them. Tests draw on a small panel with a few style fields changed and read the children of
 * the axis group by index. The order is thus part of what is checked: axis lines first, then for
 * each tick its marks followed by its label. Tick positions are fractions of the panel side, so no
 * data scale is involved.
 */
#include "plotdsl/axis/axis_drawing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plotdsl/draw/svg_writer.h"

namespace plotdsl {
namespace {

// Sets only the rectangle; everything else in the frame keeps its default.
PanelFrame panel(float left, float top, float width, float height) {
    PanelFrame s;
    s.rect = {left, top, width, height};
    return s;
}

// Returns a reference into out, so it holds only while out is neither changed nor destroyed. With
// an empty out the at call throws and ends the test, since EXPECT alone would let it continue.
const std::vector<Primitive>& axis_children(const std::vector<Primitive>& out) {
    EXPECT_EQ(out.size(), 1u);
    const auto& g = std::get<prim::Group>(out.at(0));
    EXPECT_EQ(g.role, GroupRole(StructuralRole::Axis));
    EXPECT_FALSE(g.hover_serial);
    return g.children;
}

// std::get throws when the primitive is of another kind, so each use checks the kind too.
const prim::Rect& rect(const Primitive& p) { return std::get<prim::Rect>(p); }
const prim::Text& text(const Primitive& p) { return std::get<prim::Text>(p); }

TEST(AxisDrawing, XAxisWithTheDefaultStyle) {
    std::vector<Primitive> out;
    const PlotStyle style;
    draw_x_axis({{"mid", 0.5}}, panel(60, 20, 400, 300), style, "Inter", std::nullopt, out);
    const auto& c = axis_children(out);
    ASSERT_EQ(c.size(), 3u);
    // Comparing whole rectangles also pins the fields not named here, such as opacity, to their
    // defaults. The bottom edge is 20 + 300 = 320.
    EXPECT_EQ(rect(c[0]), (prim::Rect{.x = 60, .y = 320, .width = 400, .height = 1, .fill = "#1a1a1a"}));
    // Position 0.5 lies at 60 + 0.5 x 400 = 260.
    EXPECT_EQ(rect(c[1]), (prim::Rect{.x = 260, .y = 320, .width = 1, .height = 4, .fill = "#1a1a1a"}));
    const prim::Text& label = text(c[2]);
    EXPECT_EQ(label.x, 260.0f);
    EXPECT_EQ(label.y, 326.0f);  // hangs from bottom + 6
    EXPECT_EQ(label.anchor, TextAnchor::Middle);
    EXPECT_EQ(label.baseline, TextBaseline::Hanging);
    EXPECT_EQ(label.font_size, 12.0f);
    EXPECT_EQ(label.font_family, "Inter");
    EXPECT_EQ(label.fill, "#1a1a1a");
    EXPECT_FALSE(label.bold);
    EXPECT_FALSE(label.rotation);
    EXPECT_FALSE(label.clip);
}

TEST(AxisDrawing, LineWidths) {
    struct Case {
        float width;
        float y;
        float height;
        float opacity;
    };
    // A line thinner than a pixel is drawn one pixel high, with its width as the opacity. Thicker
    // lines are centred on the edge and rounded: width 2 starts at 320 - 1 = 319, and width 1
    // starts at 319.5, which rounds to 320.
    const Case cases[] = {{0.4f, 320, 1, 0.4f}, {2.0f, 319, 2, 1.0f}, {1.0f, 320, 1, 1.0f}};
    for (const Case& c : cases) {
        PlotStyle style;
        style.axis_line_width = c.width;
        std::vector<Primitive> out;
        draw_x_axis({}, panel(60, 20, 400, 300), style, "", std::nullopt, out);
        const prim::Rect& line = rect(axis_children(out).at(0));
        EXPECT_EQ(line.y, c.y) << c.width;
        EXPECT_EQ(line.height, c.height);
        EXPECT_EQ(line.opacity, c.opacity);
    }
}

TEST(AxisDrawing, NothingWithoutTextSizeOrContent) {
    PlotStyle style;
    // A text size of zero suppresses the whole axis, its line and ticks included, not only the
    // labels.
    style.axis_text_size = 0;
    std::vector<Primitive> out;
    draw_x_axis({{"a", 0}}, panel(0, 0, 10, 10), style, "", std::nullopt, out);
    draw_y_axis({{"a", 0}}, panel(0, 0, 10, 10), style, "", std::nullopt, out);
    EXPECT_TRUE(out.empty());
    style = PlotStyle{};
    // With no line and no ticks the group would be empty, so none is added.
    style.axis_line_width = 0;
    draw_x_axis({}, panel(0, 0, 10, 10), style, "", std::nullopt, out);
    draw_y_axis({}, panel(0, 0, 10, 10), style, "", std::nullopt, out);
    EXPECT_TRUE(out.empty());
    // A NaN size does not stop the drawing.
    style = PlotStyle{};
    style.axis_text_size = std::nanf("");
    draw_x_axis({}, panel(0, 0, 10, 10), style, "", std::nullopt, out);
    // The vector was still empty before this call, so the single group comes from it.
    EXPECT_EQ(out.size(), 1u);
}

TEST(AxisDrawing, NoneColourKeepsTicksAndLabels) {
    PlotStyle style;
    style.axis_color = "none";
    std::vector<Primitive> out;
    draw_x_axis({{"a", 0}}, panel(0, 0, 10, 10), style, "", std::nullopt, out);
    const auto& c = axis_children(out);
    // Only the line is dropped, which makes the tick child 0. The tick and the label do not take
    // their colour from axis_color.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(rect(c[0]).height, 4.0f);  // the tick
    EXPECT_EQ(text(c[1]).text, "a");
}

TEST(AxisDrawing, TopAndRightTicks) {
    PlotStyle style;
    style.ticks_x_top = true;
    style.ticks_y_right = true;
    style.axis_line_y_right = true;
    style.tick_width = 0.5f;
    std::vector<Primitive> out;
    // Position 0.25 is 60 + 100 = 160. The tick width of 0.5 becomes one pixel at half opacity,
    // the same rule as for thin axis lines.
    draw_x_axis({{"a", 0.25}}, panel(60, 20, 400, 300), style, "", std::nullopt, out);
    draw_y_axis({{"b", 0}, {"c", 1}}, panel(60, 20, 400, 300), style, "", std::nullopt, out);
    ASSERT_EQ(out.size(), 2u);
    const auto& x = std::get<prim::Group>(out[0]).children;
    // The line, the bottom mark, the top mark and the label.
    ASSERT_EQ(x.size(), 4u);
    EXPECT_EQ(rect(x[1]), (prim::Rect{.x = 160, .y = 320, .width = 1, .height = 4, .fill = "#1a1a1a", .opacity = 0.5f}));
    // Outward marks of the top axis stand above the panel's top edge.
    EXPECT_EQ(rect(x[2]), (prim::Rect{.x = 160, .y = 16, .width = 1, .height = 4, .fill = "#1a1a1a", .opacity = 0.5f}));
    const auto& y = std::get<prim::Group>(out[1]).children;
    // Two lines, then a left mark, a right mark and a label for each of the two ticks: 2 + 2 x 3 =
    // 8.
    ASSERT_EQ(y.size(), 8u);
    EXPECT_EQ(rect(y[0]).x, 60.0f);   // round(59.5)
    EXPECT_EQ(rect(y[1]).x, 460.0f);  // round(459.5), right line
    // Position 0 is the bottom edge, 1 the top edge.
    EXPECT_EQ(rect(y[2]), (prim::Rect{.x = 56, .y = 320, .width = 4, .height = 1, .fill = "#1a1a1a", .opacity = 0.5f}));
    // The right mark starts at the panel's right edge, 60 + 400, and points outwards, as the left
    // one does from 56 to 60.
    EXPECT_EQ(rect(y[3]).x, 460.0f);
    EXPECT_EQ(text(y[4]).x, 53.0f);  // ends at left - 7
    EXPECT_EQ(text(y[4]).y, 320.0f);
    EXPECT_EQ(text(y[4]).anchor, TextAnchor::End);
    EXPECT_EQ(text(y[4]).baseline, TextBaseline::Middle);
    EXPECT_EQ(rect(y[5]).y, 20.0f);  // round(19.5)
    EXPECT_EQ(text(y[7]).y, 20.0f);
}

TEST(AxisDrawing, RotatedXLabels) {
    std::vector<Primitive> out;
    const PlotStyle style;
    draw_x_axis({{"abcd", 0.5}}, panel(60, 20, 400, 300), style, "", -45.0f, out);
    const prim::Text& t = text(axis_children(out).at(2));
    // Half the estimated width: 4 bytes x 0.55 x 12 / 2 = 13.2.
    EXPECT_NEAR(t.x, 260 + 13.2 * (1 - std::sqrt(0.5)), 1e-4);
    EXPECT_NEAR(t.y, 320 + 4 + 6 + 13.2 * std::sqrt(0.5) + 2, 1e-4);
    EXPECT_EQ(t.anchor, TextAnchor::End);
    EXPECT_EQ(t.baseline, TextBaseline::Middle);
    EXPECT_EQ(t.rotation, -45.0f);
    // Rotated y labels are placed like unrotated ones.
    out.clear();
    // The vector was cleared first because axis_children expects exactly one group.
    draw_y_axis({{"abcd", 0.5}}, panel(60, 20, 400, 300), style, "", 30.0f, out);
    const prim::Text& y = text(axis_children(out).at(2));
    EXPECT_EQ(y.x, 53.0f);
    EXPECT_EQ(y.rotation, 30.0f);
}

TEST(AxisDrawing, AxisSvg) {
    BuiltPlot plot{.width = 200, .height = 100};
    PlotStyle style;
    draw_x_axis({{"0", 0}, {"1", 1}}, panel(20, 10, 160, 60), style, style.font_family, std::nullopt,
                plot.primitives);
    // Compares the complete text, so attribute order, number format and line breaks count as well.
    // Ticks 0 and 1 fall on the panel's sides, 20 and 20 + 160 = 180, and the bottom edge is 10 +
    // 60 = 70.
    EXPECT_EQ(plot_to_svg(plot),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">\n"
              "<g>\n"
              "<rect x=\"20\" y=\"70\" width=\"160\" height=\"1\" fill=\"#1a1a1a\" stroke=\"none\"/>\n"
              "<rect x=\"20\" y=\"70\" width=\"1\" height=\"4\" fill=\"#1a1a1a\" stroke=\"none\"/>\n"
              "<text x=\"20\" y=\"76\" font-size=\"12\" font-family=\"Inter, system-ui, -apple-system, "
              "'Helvetica Neue', Arial, sans-serif\" fill=\"#1a1a1a\" text-anchor=\"middle\" "
              "dominant-baseline=\"hanging\">0</text>\n"
              "<rect x=\"180\" y=\"70\" width=\"1\" height=\"4\" fill=\"#1a1a1a\" stroke=\"none\"/>\n"
              "<text x=\"180\" y=\"76\" font-size=\"12\" font-family=\"Inter, system-ui, -apple-system, "
              "'Helvetica Neue', Arial, sans-serif\" fill=\"#1a1a1a\" text-anchor=\"middle\" "
              "dominant-baseline=\"hanging\">1</text>\n"
              "</g>\n</svg>");
}

}  // namespace
}  // namespace plotdsl
