/*
 * Checks the writer by comparing the text of plot_to_svg, mostly whole documents, with strings
 * spelled out by hand, so attribute order, line breaks and number forms are all part of what is
 * tested. Each test builds its primitives, wraps them with canvas() and sometimes group(), and
 * renders them without any layout step. Most expected strings start from kRoot, which has to agree
 * with the size that canvas() sets. Tests that care about one fragment search for it in the output
 * instead.
 */
#include "plotdsl/draw/svg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plotdsl {
namespace {

// The opening tag for a 600 by 400 plot, including its line break. The numbers repeat those in
// canvas(), so a change to one needs the same change in the other.
constexpr const char* kRoot =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\" viewBox=\"0 0 600 400\">\n";

// The background is left unset, which is why the expected documents go from the root tag straight
// to the first primitive.
BuiltPlot canvas(std::vector<Primitive> primitives = {}) {
    BuiltPlot plot;
    plot.width = 600;
    plot.height = 400;
    plot.primitives = std::move(primitives);
    return plot;
}

// Passing a serial makes the writer give the group an id; leaving it out yields a bare <g>.
prim::Group group(std::vector<Primitive> children, std::optional<std::uint32_t> serial = {}) {
    prim::Group g;
    g.children = std::move(children);
    g.hover_serial = serial;
    return g;
}

// The closing tag has no line break after it, unlike the elements before it.
TEST(SvgWriter, EmptyPlotIsRootAndEnd) {
    EXPECT_EQ(plot_to_svg(canvas()), std::string(kRoot) + "</svg>");
}

// The clip rectangle sits three groups deep, yet its definition is lifted into one <defs> block
// after the background and before the drawing. The groups that held it are still written, now
// empty. The clip number 7 ties the id "clip-7" to the reference on the rectangle.
TEST(SvgWriter, BackgroundAndClipDefsNestedInGroups) {
    BuiltPlot plot = canvas({
        group({group({group({prim::ClipRect{7, 10.5f, 20, 300, 200}})})}),
        prim::Rect{.x = 1, .y = 2, .width = 3, .height = 4, .fill = "#abc", .clip = 7u},
    });
    plot.background = "#ffffff";
    EXPECT_EQ(plot_to_svg(plot),
              std::string(kRoot) +
                  "<rect width=\"600\" height=\"400\" fill=\"#ffffff\"/>\n"
                  "<defs>\n"
                  "<clipPath id=\"clip-7\"><rect x=\"10.5\" y=\"20\" width=\"300\" height=\"200\"/></clipPath>\n"
                  "</defs>\n"
                  "<g>\n<g>\n<g>\n</g>\n</g>\n</g>\n"
                  "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" fill=\"#abc\" stroke=\"none\" clip-path=\"url(#clip-7)\"/>\n"
                  "</svg>");
}

TEST(SvgWriter, OpacityIsWrittenOnlyAwayFromOne) {
    struct Case {
        float opacity;
        const char* attribute;
    };
    // A value that differs from 1 by only 0.00005 counts as 1, and NaN is left out too. Zero must
    // be written, since a missing attribute means fully opaque. 0.33333 shows the three-decimal
    // rounding.
    const Case cases[] = {
        {1.0f, ""},
        {0.99995f, ""},
        {std::numeric_limits<float>::quiet_NaN(), ""},
        {0.5f, " opacity=\"0.5\""},
        {0.33333f, " opacity=\"0.333\""},
        {0.0f, " opacity=\"0\""},
    };
    for (const Case& c : cases) {
        prim::Circle circle;
        circle.cx = 5;
        circle.cy = 6;
        circle.r = 2;
        circle.opacity = c.opacity;
        // The circle sets neither fill nor stroke, and both are written as "none"; SVG would
        // otherwise fill it black.
        const std::string svg = plot_to_svg(canvas({circle}));
        EXPECT_EQ(svg, std::string(kRoot) + "<circle cx=\"5\" cy=\"6\" r=\"2\" fill=\"none\" stroke=\"none\"" +
                           c.attribute + "/>\n</svg>")
            << c.opacity;
    }
}

TEST(SvgWriter, StrokeAttributes) {
    struct Case {
        Stroke stroke;
        const char* attributes;
    };
    // The initialisers run colour, dash, width, cap, join. A width of 1.00005 or NaN is treated as
    // the default 1 and omitted, as are butt caps and miter joins, which are the SVG defaults. A
    // dash list that is present but empty still writes an empty attribute, whereas nullopt writes
    // none.
    const Case cases[] = {
        {{"#000"}, " stroke=\"#000\""},
        {{"#000", std::nullopt, 1.00005f}, " stroke=\"#000\""},
        {{"#000", std::nullopt, std::numeric_limits<float>::quiet_NaN()}, " stroke=\"#000\""},
        {{"#000", std::nullopt, 2.5f}, " stroke=\"#000\" stroke-width=\"2.5\""},
        {{"#000", std::vector<float>{6, 3}}, " stroke=\"#000\" stroke-dasharray=\"6 3\""},
        {{"#000", std::vector<float>{1.5f, 2.25f}}, " stroke=\"#000\" stroke-dasharray=\"1.5 2.25\""},
        {{"#000", std::vector<float>{}}, " stroke=\"#000\" stroke-dasharray=\"\""},
        {{"red", std::nullopt, 0.3333333f, LineCap::Round, LineJoin::Bevel},
         " stroke=\"red\" stroke-width=\"0.333\" stroke-linecap=\"round\" stroke-linejoin=\"bevel\""},
        {{"red", std::nullopt, 1, LineCap::Square, LineJoin::Round},
         " stroke=\"red\" stroke-linecap=\"square\" stroke-linejoin=\"round\""},
        {{"red", std::nullopt, 1, LineCap::Butt, LineJoin::Miter}, " stroke=\"red\""},
    };
    for (const Case& c : cases) {
        const std::string svg =
            plot_to_svg(canvas({prim::Line{.x1 = 0, .y1 = 1, .x2 = 2, .y2 = 3, .stroke = c.stroke}}));
        EXPECT_EQ(svg, std::string(kRoot) + "<line x1=\"0\" y1=\"1\" x2=\"2\" y2=\"3\"" + c.attributes +
                           "/>\n</svg>");
    }
}

TEST(SvgWriter, CornerRadiusWritesRxAndRy) {
    const std::string square = plot_to_svg(canvas({prim::Rect{.width = 10, .height = 5, .radius = 0}}));
    EXPECT_EQ(square, std::string(kRoot) +
                          "<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"none\" stroke=\"none\"/>\n</svg>");
    // A NaN radius has to give the same text as radius 0, so neither rx nor ry appears.
    const std::string nan_radius = plot_to_svg(
        canvas({prim::Rect{.width = 10, .height = 5, .radius = std::numeric_limits<float>::quiet_NaN()}}));
    EXPECT_EQ(nan_radius, square);
    EXPECT_EQ(plot_to_svg(canvas({prim::Rect{.width = 10, .height = 5, .radius = 4}})),
              std::string(kRoot) +
                  "<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" rx=\"4\" ry=\"4\" fill=\"none\" stroke=\"none\"/>\n</svg>");
}

TEST(SvgWriter, TextLinesEscapesAndRotation) {
    // The doubled backslash puts two characters, a backslash and an n, into the text, and the
    // writer breaks the line there just as it does at a real line feed. Each further line moves
    // down by 1.25 times the font size: 10 gives dy 12.5.
    prim::Text two_lines{.x = 10, .y = 20, .text = "A\\nB", .font_size = 10, .fill = "#111"};
    // Sets nearly every optional field at once to fix the attribute order. The rotation turns
    // about the text's own position, hence rotate(-45,1,2), and the quotes in the font family
    // become &quot; so that they do not end the attribute.
    prim::Text escaped{.x = 1, .y = 2, .text = "a&b<c", .font_size = 12, .font_family = "Inter, \"X\"",
                       .bold = true, .fill = "#222", .anchor = TextAnchor::End,
                       .baseline = TextBaseline::Middle, .rotation = -45.0f, .opacity = 0.5f, .clip = 2u};
    // A line feed at the end still opens a second, empty line; at size 12 its dy is 12 * 1.25 =
    // 15.
    prim::Text trailing{.x = 3, .y = 4, .text = "x\n", .font_size = 12, .fill = "#333",
                        .anchor = TextAnchor::Middle, .baseline = TextBaseline::Hanging};
    EXPECT_EQ(plot_to_svg(canvas({two_lines, escaped, trailing})),
              std::string(kRoot) +
                  "<text x=\"10\" y=\"20\" font-size=\"10\" fill=\"#111\" text-anchor=\"start\" "
                  "dominant-baseline=\"auto\"><tspan x=\"10\" dy=\"0\">A</tspan><tspan x=\"10\" "
                  "dy=\"12.5\">B</tspan></text>\n"
                  "<text x=\"1\" y=\"2\" font-size=\"12\" font-family=\"Inter, &quot;X&quot;\" "
                  "font-weight=\"bold\" fill=\"#222\" text-anchor=\"end\" dominant-baseline=\"middle\" "
                  "transform=\"rotate(-45,1,2)\" opacity=\"0.5\" clip-path=\"url(#clip-2)\">a&amp;b&lt;c</text>\n"
                  "<text x=\"3\" y=\"4\" font-size=\"12\" fill=\"#333\" text-anchor=\"middle\" "
                  "dominant-baseline=\"hanging\"><tspan x=\"3\" dy=\"0\">x</tspan><tspan x=\"3\" "
                  "dy=\"15\"></tspan></text>\n"
                  "</svg>");
}

TEST(SvgWriter, CarriageReturnIsNoLineSeparator) {
    const std::string svg = plot_to_svg(canvas({prim::Text{.text = "a\rb", .fill = "#000"}}));
    // Had the text been split, a closing tspan would stand before </text>, so this match also
    // proves that it stayed one line.
    EXPECT_NE(svg.find(">a\rb</text>"), std::string::npos);
}

// Ids are numbered from 1 in the order the groups are opened, parent before child. The serials 42,
// 99 and 7 only decide that an id is written; their values do not show up in it. The group without
// a serial takes no number, so the last one is g-3.
TEST(SvgWriter, GroupIdsFollowTheWalkAndRepeat) {
    BuiltPlot plot = canvas({
        group({group({}, 99u)}, 42u),
        group({}),
        group({}, 7u),
    });
    const std::string expected = std::string(kRoot) +
                                 "<g id=\"g-1\">\n<g id=\"g-2\">\n</g>\n</g>\n<g>\n</g>\n<g id=\"g-3\">\n</g>\n</svg>";
    EXPECT_EQ(plot_to_svg(plot), expected);
    // Rendering the same plot again must restart the numbering at g-1.
    EXPECT_EQ(plot_to_svg(plot), expected);
}

// Clip 3 is referenced although this plot defines no clip rectangle, so the reference depends on
// the clip field alone. kNeverClip is the value that suppresses it.
TEST(SvgWriter, NeverClipWritesNoReference) {
    EXPECT_EQ(plot_to_svg(canvas({prim::Circle{.cx = 1, .cy = 1, .r = 1, .clip = kNeverClip},
                                  prim::Circle{.cx = 1, .cy = 1, .r = 1, .clip = 3u}})),
              std::string(kRoot) +
                  "<circle cx=\"1\" cy=\"1\" r=\"1\" fill=\"none\" stroke=\"none\"/>\n"
                  "<circle cx=\"1\" cy=\"1\" r=\"1\" fill=\"none\" stroke=\"none\" clip-path=\"url(#clip-3)\"/>\n"
                  "</svg>");
}

// An empty path and a one-point polygon are still written rather than skipped. Path coordinates
// are rounded to three decimals: 5.0004 becomes 5 and 6.0005 becomes 6.001. The two arc flags are
// written as 1 and 0.
TEST(SvgWriter, PathsAndPointLists) {
    prim::Path empty;
    prim::Path path{.segments = {PathSeg::move_to(10, 20), PathSeg::line_to(30.5f, 20),
                                 PathSeg::cubic_to(1, 2, 3, 4, 5.0004f, 6.0005f),
                                 PathSeg::arc(5, 5, 0, true, false, 9, 9), PathSeg::close()},
                    .fill = "#f00",
                    .stroke = Stroke{"#00f"}};
    prim::Polygon one_point{.points = {{1.25f, 2}}};
    prim::Polyline line{.points = {{10, 20}, {30.5f, 20}}, .stroke = Stroke{"#000"}};
    EXPECT_EQ(plot_to_svg(canvas({empty, path, one_point, line})),
              std::string(kRoot) +
                  "<path d=\"\" fill=\"none\" stroke=\"none\"/>\n"
                  "<path d=\"M 10 20 L 30.5 20 C 1 2 3 4 5 6.001 A 5 5 0 1 0 9 9 Z\" fill=\"#f00\" stroke=\"#00f\"/>\n"
                  "<polygon points=\"1.25,2\" fill=\"none\" stroke=\"none\"/>\n"
                  "<polyline points=\"10,20 30.5,20\" fill=\"none\" stroke=\"#000\"/>\n"
                  "</svg>");
}

// The writer has two number forms: "plain" for attributes such as cx, and "rounded", with at most
// three decimals, for point lists. Rounding keeps the sign, so -0.0004 becomes -0. For 1e30 the
// plain form pads the short decimal with zeros, while the rounded form prints the exact value the
// float holds.
TEST(SvgWriter, NumberForms) {
    struct Case {
        float value;
        const char* plain;
        const char* rounded;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {600, "600", "600"},
        {12.5f, "12.5", "12.5"},
        {0.1f, "0.1", "0.1"},
        {0.0000001f, "0.0000001", "0"},
        {-0.0f, "-0", "-0"},
        {-0.0004f, "-0.0004", "-0"},
        {0.0004f, "0.0004", "0"},
        {12.3456f, "12.3456", "12.346"},
        {2.0f, "2", "2"},
        {0.25f, "0.25", "0.25"},
        {1e30f, "1000000000000000000000000000000", "1000000015047466219876688855040"},
        {nan, "NaN", "NaN"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
    };
    // One document carries the value through both forms. The searches include the character after
    // the number, so a longer number with the same beginning does not match.
    for (const Case& c : cases) {
        const std::string svg = plot_to_svg(canvas({prim::Polygon{.points = {{c.value, 0}}},
                                                    prim::Circle{.cx = c.value}}));
        EXPECT_NE(svg.find(std::string("points=\"") + c.rounded + ",0\""), std::string::npos)
            << c.plain << "\n" << svg;
        EXPECT_NE(svg.find(std::string("cx=\"") + c.plain + "\""), std::string::npos) << svg;
    }
}

// Colours are free text, so a quote or angle bracket in one must stay inside its attribute value
// and not start a new attribute or element.
TEST(SvgWriter, ColoursAreEscaped) {
    prim::Rect r{.width = 1, .height = 1, .fill = "#\" onload=\"alert(1)",
                 .stroke = Stroke{"a<b"}};
    BuiltPlot plot = canvas({r, prim::Text{.text = "t", .fill = "x&y"}});
    plot.background = "\"/><script/>";
    const std::string svg = plot_to_svg(plot);
    EXPECT_NE(svg.find("fill=\"&quot;/&gt;&lt;script/&gt;\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("fill=\"#&quot; onload=&quot;alert(1)\" stroke=\"a&lt;b\""), std::string::npos)
        << svg;
    EXPECT_NE(svg.find("fill=\"x&amp;y\""), std::string::npos) << svg;
    // Every valid colour text is written unchanged.
    for (const char* colour : {"#4292c6", "rgba(0, 0, 0, 0.5)", "steelblue", "none", "hsl(120 50% 50%)"}) {
        EXPECT_NE(plot_to_svg(canvas({prim::Rect{.fill = colour}})).find(std::string("fill=\"") + colour + "\""),
                  std::string::npos);
    }
}

TEST(SvgWriter, CharactersXmlForbidsAreDropped) {
    struct Case {
        std::string text;
        std::string written;
    };
    // Tab is kept while other control characters below 0x20 go, and 0x7f stays. A lead byte
    // without its continuation is dropped alone, so the "(" after it survives. The literals are
    // split because a hex escape would swallow a following b or c as another digit.
    const Case cases[] = {
        {"a\x01" "b\x1f" "c", "abc"},
        {"tab\there", "tab\there"},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD", "||\xEF\xBF\xBD"},  // U+FFFE, U+FFFF dropped
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x88", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x88"},
        {"bad\xC3(\xFF", "bad("},  // bytes that are no UTF-8
        {"\x7f", "\x7f"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_xml_text(out, c.text);
        EXPECT_EQ(out, c.written);
    }
    // The same filtering has to reach attribute values as well as the text content.
    const std::string svg = plot_to_svg(
        canvas({prim::Text{.text = "Q\x02" "1", .font_family = "F\x03", .fill = "#0\x04"}}));
    EXPECT_NE(svg.find("font-family=\"F\" fill=\"#0\""), std::string::npos) << svg;
    EXPECT_NE(svg.find(">Q1</text>"), std::string::npos) << svg;
}

}  // namespace
}  // namespace plotdsl
