// A placed plot's primitives painted through the UI painter: on a painter
// that records each call, and on an offscreen window whose pixels are read.
#include "src/plots/plot_card_painter.h"

#include "platform/ui/element.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorix {
namespace {

namespace prim = plotdsl::prim;

// Calls are sorted by kind into separate vectors, so order is known within one kind but not
// between kinds. A test can say the tooltip's box is the second quad, not whether it came before
// the text.
struct Recorded {
    std::vector<ui::Quad> quads;
    std::vector<ui::Hsla> fills;
    std::vector<ui::Stroke> strokes;
    std::vector<ui::Bounds> clips;
    std::vector<std::pair<std::string, ui::Point>> lines;
    // Runs parallel to lines: the alpha of the first run's colour, or -1 for a line without runs,
    // a value no real colour has.
    std::vector<float> line_alphas;
};

// Keeps what it is handed and applies nothing. Pushed opacities and transforms are ignored, so
// recorded positions and alphas are the ones passed to the call, and of a path only its colour or
// stroke survives.
class RecordingPainter final : public ui::Painter {
public:
    Recorded r;
    void paint_quad(const ui::Quad& quad) override { r.quads.push_back(quad); }
    void paint_shadow(const ui::Bounds&, const ui::Corners<float>&, const ui::BoxShadow&) override {}
    void fill_path(const ui::Path&, ui::Hsla color) override { r.fills.push_back(color); }
    void stroke_path(const ui::Path&, float width, ui::Hsla color, ui::BorderStyle) override {
        // Both stroke overloads end in the same vector, so a test can count strokes whichever one
        // is used. The border style is dropped here; the dash of a stroke is known only through
        // the other overload.
        r.strokes.push_back(ui::Stroke{width, color, {}, 4});
    }
    void stroke_path(const ui::Path&, const ui::Stroke& stroke) override { r.strokes.push_back(stroke); }
    void push_clip(const ui::Bounds& bounds) override { r.clips.push_back(bounds); }
    void pop_clip() override {}
    // Reports the same huge area whatever was pushed, so painting code that asks for the clip does
    // not see an empty one and skip its work.
    ui::Bounds clip() const override { return ui::Bounds{{0, 0}, {1e6f, 1e6f}}; }
    void push_opacity(float) override {}
    void pop_opacity() override {}
    void push_transform(const ui::Transform&) override {}
    void pop_transform() override {}
    void paint_svg(const ui::SvgSource&, const ui::Bounds&, ui::Hsla) override {}
    void paint_image(const ui::Image&, const ui::Bounds&, const ui::Corners<float>&) override {}
    void paint_line(const ui::ShapedLine& line, ui::Point origin, float) override {
        r.lines.emplace_back(line.text(), origin);
        r.line_alphas.push_back(line.runs().empty() ? -1.0f : line.runs().front().color.a);
    }
};

class PlotCardPainter : public ::testing::Test {
protected:
    void SetUp() override { ui::ensure_platform(); }
    // Stores the primitives in the fixture's plot, where they stay after the call for
    // find_hover_tooltip to search. The default origin is not zero, so a primitive painted without
    // the plot's offset lands at a visibly wrong place.
    Recorded paint(std::vector<plotdsl::Primitive> primitives, PlotHoverState hover = {},
                   ui::Point origin = {10, 20}) {
        plot.primitives = std::move(primitives);
        RecordingPainter painter;
        paint_plot_primitives(painter, app.text_system(), ui::Bounds{origin, {400, 300}}, plot, hover);
        return painter.r;
    }
    plotdsl::Stroke stroke(std::string color, float width) {
        plotdsl::Stroke s;
        s.color = std::move(color);
        s.width = width;
        return s;
    }
    // Must stay above app: members are built in the order they are declared, and app's initializer
    // reads this pointer.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    plotdsl::BuiltPlot plot;
};

TEST_F(PlotCardPainter, RectFillTakesTheOpacityItsBorderStaysOpaque) {
    prim::Rect r;
    r.x = 5;
    r.y = 6;
    r.width = 50;
    r.height = 40;
    r.radius = 3;
    r.fill = "#ff0000";
    r.stroke = stroke("blue", 2);
    r.opacity = 0.5f;
    const Recorded got = paint({r});
    ASSERT_EQ(got.quads.size(), 1u);
    const ui::Quad& q = got.quads[0];
    // The plot's origin is added to the rectangle's own: 10 + 5 = 15 and 20 + 6 = 26. Fill and
    // border arrive together in one quad.
    EXPECT_EQ(q.bounds, (ui::Bounds{{15, 26}, {50, 40}}));
    EXPECT_FLOAT_EQ(q.background->a, 0.5f);
    EXPECT_FLOAT_EQ(q.border_color.a, 1.0f);
    EXPECT_FLOAT_EQ(q.border_widths.left, 2);
    EXPECT_FLOAT_EQ(q.corner_radii.bottom_right, 3);
    // Neither a fill nor a stroke of some width: nothing.
    prim::Rect bare = r;
    bare.fill.reset();
    bare.stroke = stroke("blue", 0);
    EXPECT_TRUE(paint({bare}).quads.empty());
}

// Clips are primitives of the list, referred to by id, and paint nothing themselves. Id 7 is found
// and pushes one clip, moved by the origin to (11, 22); id 8 is not found, yet its circle is still
// painted, which gives two quads and one clip.
TEST_F(PlotCardPainter, AMissingClipIdPaintsUnclipped) {
    prim::ClipRect clip;
    clip.id = 7;
    clip.x = 1;
    clip.y = 2;
    clip.width = 30;
    clip.height = 40;
    prim::Circle inside;
    inside.cx = inside.cy = inside.r = 5;
    inside.fill = "red";
    inside.clip = 7;
    prim::Circle missing = inside;
    missing.clip = 8;
    const Recorded got = paint({clip, inside, missing});
    ASSERT_EQ(got.clips.size(), 1u);
    EXPECT_EQ(got.clips[0], (ui::Bounds{{11, 22}, {30, 40}}));
    EXPECT_EQ(got.quads.size(), 2u);
}

// Wraps a primitive in a group that counts as hovered when the hover state carries the same
// serial. The role holds the tooltip text and, if given, the style to use while hovered.
prim::Group hover_group(uint32_t id, plotdsl::Primitive child, std::optional<plotdsl::HoverStyle> style = {}) {
    prim::Group g;
    g.children.push_back(std::move(child));
    g.hover_serial = id;
    g.role = plotdsl::DataRowRole{std::string("tip"), std::move(style)};
    return g;
}

TEST_F(PlotCardPainter, TheTooltipSitsAboveTheHoveredCircleAndNeverLeftOfTheWindow) {
    prim::Circle c;
    c.cx = 50;
    c.cy = 80;
    c.r = 3;
    c.fill = "red";
    // With the origin at zero, plot and window coordinates are equal. The circle is quad 0 and the
    // tooltip's box quad 1.
    const Recorded got = paint({hover_group(9, c)}, {true, 9}, {0, 0});
    ASSERT_EQ(got.quads.size(), 2u);
    // The anchor lies 16 above the centre, 80 - 16 = 64. The box ends 4 above that, at 60, and is
    // 24 high, so it starts at 36; its text is placed 6 further down, at 42.
    EXPECT_FLOAT_EQ(got.quads[1].bounds.origin.y, 36);
    EXPECT_FLOAT_EQ(got.quads[1].bounds.size.height, 24);
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].first, "tip");
    EXPECT_FLOAT_EQ(got.lines[0].second.y, 42);
    EXPECT_EQ(find_hover_tooltip(plot.primitives, 9), (PlotTooltip{"tip", {50, 64}}));
    EXPECT_FALSE(find_hover_tooltip(plot.primitives, 10));

    // Around x = 1 the box would begin left of the window, so its left edge is held at 0.
    c.cx = 1;
    const Recorded left = paint({hover_group(9, c)}, {true, 9}, {0, 0});
    ASSERT_EQ(left.quads.size(), 2u);
    EXPECT_FLOAT_EQ(left.quads[1].bounds.origin.x, 0);
    // Not hovered: no box.
    EXPECT_EQ(paint({hover_group(9, c)}, {false, 9}).quads.size(), 1u);
}

TEST_F(PlotCardPainter, HoverStyleOverridesOnlyItsAttributes) {
    prim::Circle c;
    c.cx = c.cy = 20;
    c.r = 3;
    c.fill = "red";
    c.stroke = stroke("black", 1);
    plotdsl::HoverStyle style;
    // A hover size is a diameter: 20 replaces the circle's own radius of 3 with 10. The style sets
    // no stroke, so the black one must survive.
    style.size = 20;
    style.fill = "blue";
    const Recorded got = paint({hover_group(4, c, style)}, {true, 4});
    // At least one, since the tooltip's box adds a quad after the circle.
    ASSERT_GE(got.quads.size(), 1u);
    EXPECT_FLOAT_EQ(got.quads[0].bounds.size.width, 20) << "radius = size / 2";
    EXPECT_EQ(*got.quads[0].background, parse_plot_color("blue", 1));
    EXPECT_EQ(got.quads[0].border_color, parse_plot_color("black", 1)) << "stroke colour kept";
    // A text inside a hovered group keeps its own opacity.
    prim::Text t;
    t.text = "x";
    t.fill = "black";
    t.opacity = 0.25f;
    plotdsl::HoverStyle faint;
    // If the style reached the text, its alpha would become 1 instead of 0.25.
    faint.opacity = 1;
    const Recorded text = paint({hover_group(4, t, faint)}, {true, 4});
    ASSERT_EQ(text.line_alphas.size(), 2u) << "the text, then the tooltip";
    EXPECT_FLOAT_EQ(text.line_alphas[0], 0.25f);
}

// Marker rows paint, hover and show tooltips exactly as the groups they
// stand for: hovered or not, with and without a hover style and tooltips.
TEST_F(PlotCardPainter, MarkerRowsPaintAsTheirGroups) {
    prim::MarkerRows rows;
    // Position, radius and an index into styles. The first and third markers share style 0, the
    // second has the stroked style 1.
    rows.markers = {{30, 40, 3, 0}, {60, 70, 5, 1}, {90, 20, 2, 0}};
    // The gaps show that hover serials follow the position in markers, not these numbers: the
    // third marker has serial 42, not 47.
    rows.row_index = {0, 4, 7};
    rows.styles = {{"#ff0000", std::nullopt}, {"#00ff00", stroke("#000000", 1.5f)}};
    rows.opacity = 0.5f;
    rows.first_serial = 40;
    plotdsl::HoverStyle style;
    style.fill = "blue";
    style.size = 12;
    for (bool styled : {false, true}) {
        // Null means no hover style. The unstyled pass also has an empty tooltip list, while the
        // styled one has an entry per marker, the middle one without text.
        rows.hover = styled ? std::make_shared<const plotdsl::HoverStyle>(style) : nullptr;
        rows.tooltips = styled ? std::vector<std::optional<std::string>>{"a", std::nullopt, "c"}
                               : std::vector<std::optional<std::string>>{};
        std::vector<plotdsl::Primitive> groups;
        for (std::size_t k = 0; k < rows.size(); ++k) groups.emplace_back(plotdsl::marker_row_group(rows, k));
        // The three rows own serials 40 to 42. 39 and 43 lie just outside on either side and must
        // hover nothing in both forms.
        for (uint32_t hovered : {39u, 40u, 41u, 42u, 43u}) {
            SCOPED_TRACE(testing::Message() << "styled " << styled << " hovered " << hovered);
            const PlotHoverState hover{true, hovered};
            const Recorded held = paint({rows}, hover);
            const Recorded expanded = paint(groups, hover);
            // Stops the test on a mismatch, because the loop below indexes both vectors by the
            // length of the first.
            ASSERT_EQ(held.quads.size(), expanded.quads.size());
            for (std::size_t i = 0; i < held.quads.size(); ++i) {
                EXPECT_EQ(held.quads[i].bounds.origin.x, expanded.quads[i].bounds.origin.x);
                EXPECT_EQ(held.quads[i].bounds.origin.y, expanded.quads[i].bounds.origin.y);
                EXPECT_EQ(held.quads[i].bounds.size.width, expanded.quads[i].bounds.size.width);
                EXPECT_EQ(held.quads[i].background, expanded.quads[i].background);
                EXPECT_EQ(held.quads[i].border_color, expanded.quads[i].border_color);
            }
            EXPECT_EQ(held.lines, expanded.lines);
            EXPECT_EQ(find_hover_tooltip({rows}, hovered), find_hover_tooltip(groups, hovered));
        }
    }
    // rows still holds the styled pass here. 42 - 40 = 2 picks the marker at (90, 20), and 20 - 16
    // gives the anchor's 4; the hover size of 12 does not move it.
    EXPECT_EQ(find_hover_tooltip({rows}, 42), (PlotTooltip{"c", {90, 4}}));
}

TEST_F(PlotCardPainter, ColourTexts) {
    const ui::Hsla red = parse_plot_color("#F00", 1);
    EXPECT_FLOAT_EQ(red.a, 1);
    EXPECT_FLOAT_EQ(red.l, 0.5f);
    EXPECT_FLOAT_EQ(red.s, 1);
    EXPECT_FLOAT_EQ(red.h, 0);
    // The hash sign may be missing, letter case and surrounding spaces do not matter, and a fourth
    // pair of digits is the alpha.
    for (const char* text : {"#ff0000", "ff0000ff", "Red", " red ", "RED", "#FF0000"})
        EXPECT_EQ(parse_plot_color(text, 1), red) << text;
    // Text that cannot be read as a colour yields alpha 0, the same as an explicit "none", so it
    // paints nothing visible. Five digits or a letter beyond f count as unreadable.
    for (const char* text : {"none", "NONE", "transparent", "notacolour", "", "#12345", "#ggg"})
        EXPECT_FLOAT_EQ(parse_plot_color(text, 1).a, 0) << text;
    // The text's own alpha and the opacity multiply: 0x80 is 128, so 128 / 255 * 0.5 is about
    // 0.251.
    EXPECT_FLOAT_EQ(parse_plot_color("#ff000080", 0.5f).a, 128.0f / 255.0f * 0.5f);
    EXPECT_EQ(parse_plot_color("grey", 1), parse_plot_color("gray", 1));
    EXPECT_EQ(parse_plot_color("yellowgreen", 1), parse_plot_color("#9acd32", 1));
    EXPECT_EQ(parse_plot_color("aliceblue", 1), parse_plot_color("#f0f8ff", 1));
}

TEST_F(PlotCardPainter, BackslashNBreaksTheTextIntoLines) {
    prim::Text t;
    // In memory this is a, a backslash, n, b: the two-character sequence is what breaks the line,
    // with no real newline in the text.
    t.text = "a\\nb";
    t.fill = "black";
    t.font_size = 10;
    t.baseline = plotdsl::TextBaseline::Hanging;
    t.x = 0;
    t.y = 0;
    const Recorded got = paint({t}, {}, {0, 0});
    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines[0].first, "a");
    EXPECT_EQ(got.lines[1].first, "b");
    // The lines are 1.25 times the font size apart: 10 * 1.25 = 12.5.
    EXPECT_FLOAT_EQ(got.lines[1].second.y - got.lines[0].second.y, 12.5f);
}

TEST_F(PlotCardPainter, PolylineWithFillAndNoStrokePaintsOnlyTheArea) {
    prim::Polyline p;
    // The last point has no usable x. The three finite ones still make an area, and it is filled
    // once.
    p.points = {{0, 0}, {10, 0}, {10, 10}, {std::nanf(""), 3}};
    p.fill = "green";
    const Recorded got = paint({p});
    EXPECT_EQ(got.fills.size(), 1u);
    EXPECT_TRUE(got.strokes.empty());
}

// A width of 0 means the thinnest line here, unlike the rectangle's border above, which vanishes
// at width 0. The dash lengths are kept as given and not scaled by the width.
TEST_F(PlotCardPainter, ZeroWidthDashedLineIsOnePixelWithDashesInPixels) {
    prim::Line l;
    l.x2 = 100;
    l.stroke = stroke("black", 0);
    l.stroke.dash = std::vector<float>{4, 2};
    const Recorded got = paint({l});
    ASSERT_EQ(got.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(got.strokes[0].width, 1);
    EXPECT_EQ(got.strokes[0].dash, (std::vector<float>{4, 2}));
}

// On an offscreen window: a red rectangle with a 4 px blue border, at
// opacity 0.5 over white, and a green one at full opacity.
TEST_F(PlotCardPainter, OffscreenFillAndBorderPixels) {
    prim::Rect half;
    half.x = 20;
    half.y = 20;
    half.width = 100;
    half.height = 60;
    half.fill = "#ff0000";
    half.stroke = stroke("#0000ff", 4);
    half.opacity = 0.5f;
    prim::Rect full;
    full.x = 20;
    full.y = 100;
    full.width = 100;
    full.height = 60;
    full.fill = "lime";
    // Set on the fixture rather than passed along, because the canvas callback reads it through
    // this when the window draws.
    plot.primitives = {half, full};
    ui::TestWindow win{app, {200, 200}};
    win.set_root([this](ui::Window&, ui::App& a) {
        return ui::div()
            .size(ui::percent(100))
            .bg(ui::white())
            .child(ui::canvas([this, &a](const ui::Bounds& b, ui::Painter& p) {
                       paint_plot_primitives(p, a.text_system(), b, plot, {});
                   }).size(ui::percent(100)))
            .into_any();
    });
    const ui::Image& img = win.draw();
    // The lowest byte of a pixel is its alpha; shifting it out leaves 0xRRGGBB.
    auto rgb = [&](int x, int y) { return img.pixel(x, y) >> 8; };
    // The middle of the first rectangle, well inside its border. Half red over white keeps red at
    // 255 and brings green to about 127.5, hence 128 with a small tolerance for rounding.
    const uint32_t fill = rgb(70, 50);
    EXPECT_EQ(fill >> 16, 0xFFu);
    EXPECT_NEAR(static_cast<int>((fill >> 8) & 0xFF), 128, 3) << std::hex << fill;
    // x = 21 lies in the 4 px border that starts at 20. Were the opacity applied to it too, white
    // would show through the blue.
    EXPECT_EQ(rgb(21, 50), 0x0000FFu) << "the border is opaque";
    EXPECT_EQ(rgb(70, 130), 0x00FF00u);
    EXPECT_EQ(rgb(150, 180), 0xFFFFFFu);
}

}  // namespace
}  // namespace vantorix
