// Painting on the offscreen image: borders, dashes, corners, icons,
// opacity, shadows, clips, text, and hover refinements.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "platform/ui/detail/qt_painter.h"
#include "platform/ui/detail/text_data.h"
#include "platform/ui/element.h"
#include "platform/ui/kept.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Draws small scenes offscreen and checks single pixels, counts of pixels or whole images.
// PaintTest::draw puts a scene on a white root, draws the window and returns its image; tests of
// hover and press set the mouse before the draw, so that the frame's styles follow it. Several
// later tests go below the window to the Qt painter, its caches and the shadow images. There a
// special way of painting, such as cached lines, path layers, sliced shadows or banded fills, is
// compared pixel by pixel with a plain one. The last test does the same for a window that reuses
// its pixels.
constexpr uint32_t kWhite = 0xffffffff;
// Pixels read back as 0xRRGGBBAA: red in the top byte, alpha in the lowest.
constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kBlue = 0x0000ffff;

Hsla paint_red() { return rgb(0xff0000).to_hsla(); }
Hsla paint_blue() { return rgb(0x0000ff).to_hsla(); }

class PaintTest : public ::testing::Test {
protected:
    // Members are built in this order: app needs the dispatcher, and win needs app.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {200, 100}};

    // Draws `content` on a white, absolutely positioned canvas.
    template <class F>
    const Image& draw(F content) {
        // The scene is copied into the root closure, because the window keeps that closure after
        // this call has returned and may run it for later frames. Whatever a scene captures by
        // reference must live as long as that.
        win.set_root([content](Window&, App&) {
            Div root = div();
            root.relative().size_full().bg(white()).child(content());
            return root.into_any();
        });
        // Hands on the window's own image, whose pixels the next frame reuses, so a test must read
        // what it needs before it draws again.
        return win.draw();
    }
};

// With pixels packed as 0xRRGGBBAA, a shift of 24 gives red, 16 green, 8 blue and 0 alpha, each
// from 0 to 255.
int channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xff); }

TEST_F(PaintTest, PerSideOnePixelBorders) {
    // The box covers pixels 10 to 29 both ways. Borders lie inside it, so the top border is row 10
    // and row 9 stays white.
    const Image& img = draw([] {
        return div().absolute().left(px(10)).top(px(10)).size(px(20)).border_t(1).border_l(1).border_color(paint_red());
    });
    EXPECT_EQ(img.pixel(15, 10), kRed);  // top
    EXPECT_EQ(img.pixel(10, 15), kRed);  // left
    EXPECT_EQ(img.pixel(15, 11), kWhite);
    EXPECT_EQ(img.pixel(11, 15), kWhite);
    EXPECT_EQ(img.pixel(29, 15), kWhite);  // no right border
    EXPECT_EQ(img.pixel(15, 29), kWhite);  // no bottom border
    EXPECT_EQ(img.pixel(15, 9), kWhite);
}

// A strip thinner than a pixel paints as partial coverage of the pixel it
// crosses, whether it starts on a pixel edge or half-way into one, and a
// whole-pixel strip stays crisp.
TEST_F(PaintTest, SubPixelStripsPaintAsCoverage) {
    struct Case {
        float left, width;
        int x;          // the pixel the strip crosses
        bool partial;   // painted part red, part white
    };
    // The first strip fills the left half of pixel 40, the second runs from 59.5 to 60 and fills
    // the right half of pixel 59, and the third covers pixel 80 exactly.
    const Case cases[] = {{40.0f, 0.5f, 40, true}, {59.5f, 0.5f, 59, true}, {80.0f, 1.0f, 80, false}};
    for (const Case& c : cases) {
        const Image& img = draw([c] {
            return div().absolute().left(px(c.left)).top(px(10)).w(px(c.width)).h(px(20)).bg(paint_red());
        });
        const uint32_t p = img.pixel(c.x, 20);
        // Green tells the coverage, being 255 on bare white and 0 under full red. Half coverage
        // gives about 128, and the limits of 40 and 215 leave room for rounding in the raster
        // engine.
        const int green = channel(p, 16);
        if (c.partial) {
            EXPECT_GT(green, 40) << c.left;   // not a full red pixel
            EXPECT_LT(green, 215) << c.left;  // not dropped either
        } else {
            EXPECT_EQ(p, kRed) << c.left;
            EXPECT_EQ(img.pixel(c.x + 1, 20), kWhite) << c.left;
        }
        // Looks two pixels to the left and leaves the direct neighbour unchecked.
        EXPECT_EQ(img.pixel(c.x - 2, 20), kWhite) << c.left;
    }
}

TEST_F(PaintTest, DashedStrokeAlternates) {
    const Image& img = draw([] {
        // The box spans y 10 to 20, so its 2 px bottom border fills rows 18 and 19; row 18 is the
        // one scanned below.
        return div().absolute().left(px(10)).top(px(10)).w(px(120)).h(px(10)).border_b(2).border_color(paint_red()).border_dashed();
    });
    int reds = 0, gaps = 0, changes = 0;
    bool last = false;
    // Keeps 2 px away from both ends of the border, which leaves 116 samples. The exact dash
    // length is not fixed here, only that red and gaps both take a fair share and alternate.
    for (int x = 12; x < 128; ++x) {
        bool is_red = channel(img.pixel(x, 18), 16) < 64 && channel(img.pixel(x, 18), 24) > 192;
        if (is_red) ++reds;
        else ++gaps;
        // The first sample has nothing before it to differ from.
        if (x > 12 && is_red != last) ++changes;
        last = is_red;
    }
    EXPECT_GT(reds, 20);
    EXPECT_GT(gaps, 20);
    EXPECT_GT(changes, 6);
    EXPECT_EQ(img.pixel(60, 12), kWhite);  // only the bottom side
}

// A stroke's dash pattern is in px, whatever the width: along the top edge
// of a rectangle stroked 2 px wide with 8 on and 5 off, the runs of red are
// 8 px and the gaps 5 px, starting at the corner.
TEST_F(PaintTest, StrokeDashPatternInPixels) {
    struct Case {
        float width;
        std::vector<float> dash;
        int on, off;
    };
    // Qt's own pens count dashes in pen widths, where 8 and 5 at a width of 2 would come out as 16
    // and 10 px. The third case, 4 px wide with the same pattern, shows that the width does not
    // stretch it.
    for (const Case& c : {Case{2, {8, 5}, 8, 5}, Case{2, {6, 4}, 6, 4}, Case{4, {8, 5}, 8, 5}}) {
        const Image& img = draw([&] {
            return canvas([c](const Bounds& b, Painter& p) {
                Path path;
                // A stroke lies half on each side of its path, so moving the path in by half the
                // width keeps the whole stroke inside the canvas.
                const float h = c.width / 2;
                path.move_to({b.left() + h, b.top() + h})
                    .line_to({b.right() - h, b.top() + h})
                    .line_to({b.right() - h, b.bottom() - h})
                    .line_to({b.left() + h, b.bottom() - h})
                    .close();
                p.stroke_path(path, Stroke{c.width, paint_red(), c.dash, 4});
            })
                .absolute()
                .left(px(10))
                .top(px(10))
                .w(px(150))
                .h(px(40));
        });
        // The path starts half a line width in from the corner; the last
        // pixel row of the top stroke lies below the closing side's reach.
        const int start = 10 + static_cast<int>(c.width / 2), y = 10 + static_cast<int>(c.width) - 1;
        for (int x = start; x < start + c.on; ++x) EXPECT_EQ(img.pixel(x, y), kRed) << c.width << " x " << x;
        for (int x = start + c.on; x < start + c.on + c.off; ++x)
            EXPECT_EQ(img.pixel(x, y), kWhite) << c.width << " x " << x;
        // The second dash is checked as well, since an error in the length of the gap would show
        // only from here on.
        const int second = start + c.on + c.off;
        for (int x = second; x < second + c.on; ++x) EXPECT_EQ(img.pixel(x, y), kRed) << c.width << " x " << x;
    }
}

TEST_F(PaintTest, RoundedCornerLeavesTheCornerUnpainted) {
    // The box spans 10 to 50, so the first arc has its centre at (22, 22). The middle of pixel
    // (10, 10) is 11.5 px away on each axis, about 16.3 in all and outside the radius of 12. The
    // middle of (14, 14) is 7.5 px away on each axis, about 10.6 and inside.
    const Image& img = draw([] { return div().absolute().left(px(10)).top(px(10)).size(px(40)).rounded(12).bg(paint_blue()); });
    EXPECT_EQ(img.pixel(10, 10), kWhite);
    EXPECT_EQ(img.pixel(49, 49), kWhite);
    EXPECT_EQ(img.pixel(30, 10), kBlue);  // the top edge between the corners
    EXPECT_EQ(img.pixel(30, 30), kBlue);
    EXPECT_EQ(img.pixel(14, 14), kBlue);  // inside the arc
}

TEST_F(PaintTest, PerCornerRadii) {
    const Image& img = draw([] {
        // Only the bottom right corner is rounded; the corners left at 0 must be painted right up
        // to their last pixel.
        return div().absolute().left(px(10)).top(px(10)).size(px(40)).rounded_br(15).bg(paint_blue());
    });
    EXPECT_EQ(img.pixel(10, 10), kBlue);
    EXPECT_EQ(img.pixel(49, 10), kBlue);
    EXPECT_EQ(img.pixel(49, 49), kWhite);
}

TEST_F(PaintTest, TintedSvgUsesTheTextColour) {
    // The drawing is black, so the green found below can only come from the text colour. Its
    // viewBox of 10 is shown at 40 px, a factor of 4: the square from 2 to 8 lands at 8 to 32
    // inside the icon, which is 28 to 52 in the window.
    app.assets().add("icons/square.svg",
                     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                     R"(<rect x="2" y="2" width="6" height="6" fill="black"/></svg>)");
    // The colour is set on the parent and the icon sets none, so this also covers inheritance.
    const Image& img = draw([] {
        return div()
            .absolute()
            .left(px(20))
            .top(px(20))
            .text_color(rgb(0x00c000).to_hsla())
            .child(svg().path("icons/square.svg").size(px(40)));
    });
    EXPECT_EQ(img.pixel(40, 40), 0x00c000ffu);
    EXPECT_EQ(img.pixel(22, 22), kWhite);  // outside the drawn square
    EXPECT_EQ(img.pixel(30, 30), 0x00c000ffu);
}

TEST_F(PaintTest, MissingSvgPaintsNothing) {
    // No asset has this name. The frame must still be drawn, with the white root showing where the
    // icon would be.
    const Image& img = draw([] { return svg().path("icons/none.svg").absolute().size(px(40)).text_color(paint_red()); });
    EXPECT_EQ(img.pixel(20, 20), kWhite);
}

TEST_F(PaintTest, OpacityBlendsAndMultiplies) {
    const Image& img = draw([] {
        // The first square is black at half opacity. The second has the same inside a parent that
        // is itself at half opacity, so the two factors multiply to 0.25.
        Div d = div();
        d.absolute().size(percent(100));
        d.child(div().absolute().left(px(0)).size(px(20)).bg(black()).opacity(0.5f));
        d.child(div().absolute().left(px(40)).size(px(20)).opacity(0.5f).child(div().size_full().bg(black()).opacity(0.5f)));
        return d;
    });
    // On white, black at 0.5 leaves 255 * 0.5 = 127.5 and at 0.25 leaves 255 * 0.75 = 191.25. The
    // tolerance of 2 takes up the rounding.
    EXPECT_NEAR(channel(img.pixel(10, 10), 24), 128, 2);
    EXPECT_NEAR(channel(img.pixel(50, 10), 24), 191, 2);
}

TEST_F(PaintTest, BoxShadowIsBlurredOutsideTheBox) {
    // The box spans y 30 to 70 and its shadow, moved down by 4, spans 34 to 74 before the blur.
    // Row 72 is therefore still within the shadow's own rectangle, row 82 is 8 px beyond it in the
    // fading part, and row 99 is out of its reach.
    const Image& img = draw([] {
        return div()
            .absolute()
            .left(px(50))
            .top(px(30))
            .size(px(40))
            .bg(white())
            .shadow(BoxShadow{hsla(0, 0, 0, 0.6f), {0, 4}, 10, 0});
    });
    int near_edge = channel(img.pixel(70, 72), 24);  // just below the box
    int farther = channel(img.pixel(70, 82), 24);
    EXPECT_LT(near_edge, 240);
    EXPECT_GT(farther, near_edge);
    EXPECT_EQ(img.pixel(70, 99), kWhite);
    // The white box is painted after its shadow, so none of the black shows through it.
    EXPECT_EQ(img.pixel(70, 50), kWhite);  // the box itself covers its shadow
}

TEST_F(PaintTest, OverflowHiddenClipsPainting) {
    // The child is 100 x 100 px in a box of 30, which ends at 40 on both axes; a pixel at 45 would
    // be red without the clip.
    const Image& img = draw([] {
        return div()
            .absolute()
            .left(px(10))
            .top(px(10))
            .size(px(30))
            .overflow_hidden()
            .child(div().w(px(100)).h(px(100)).bg(paint_red()));
    });
    EXPECT_EQ(img.pixel(20, 20), kRed);
    EXPECT_EQ(img.pixel(45, 20), kWhite);
    EXPECT_EQ(img.pixel(20, 45), kWhite);
}

TEST_F(PaintTest, NestedClipsRestoreTheOuterClip) {
    // The outer clip spans x 10 to 110. Inside it, the first child clips to x 10 to 30 and holds a
    // blue bar 60 px wide, and the second is a red bar 300 px wide at y 30 to 40. If the inner
    // clip were not taken off again, the red bar would be cut away; if no clip were put back, it
    // would run past 110.
    const Image& img = draw([] {
        return div()
            .absolute()
            .left(px(10))
            .top(px(10))
            .w(px(100))
            .h(px(40))
            .overflow_hidden()
            .child(div().w(px(20)).h(px(20)).overflow_hidden().child(div().w(px(60)).h(px(10)).bg(paint_blue())))
            .child(div().w(px(300)).h(px(10)).bg(paint_red()));
    });
    EXPECT_EQ(img.pixel(25, 15), kBlue);
    EXPECT_EQ(img.pixel(35, 15), kWhite);  // cut by the inner clip
    EXPECT_EQ(img.pixel(100, 35), kRed);   // the sibling: only the outer clip
    EXPECT_EQ(img.pixel(115, 35), kWhite);
}

TEST_F(PaintTest, LaterSiblingsPaintOnTop) {
    // The squares overlap from x = 10 to 30, so x = 20 shows the later one and x = 5 only the
    // earlier.
    const Image& img = draw([] {
        Div d = div();
        d.absolute().size_full();
        d.child(div().absolute().left(px(0)).size(px(30)).bg(paint_red()));
        d.child(div().absolute().left(px(10)).size(px(30)).bg(paint_blue()));
        return d;
    });
    EXPECT_EQ(img.pixel(5, 5), kRed);
    EXPECT_EQ(img.pixel(20, 5), kBlue);
}

TEST_F(PaintTest, TextPaintsInsideItsBox) {
    const Image& img = draw([] {
        return div().absolute().left(px(10)).top(px(10)).text_size(px(20)).text_color(black()).child(text("MMMM").id("t"));
    });
    Bounds b = *win.bounds("t");
    int dark = 0, outside_dark = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Counts dark pixels instead of comparing shapes, so the test does not depend on how a
            // font draws its letters. The light edges of antialiased glyphs count as not dark.
            bool d = channel(img.pixel(x, y), 24) < 100;
            if (!d) continue;
            // Tests the middle of the pixel, so that a box with fractional edges counts a pixel by
            // where most of it lies.
            if (b.contains({x + 0.5f, y + 0.5f})) ++dark;
            else ++outside_dark;
        }
    EXPECT_GT(dark, 40);
    EXPECT_EQ(outside_dark, 0);
}

TEST_F(PaintTest, HighlightsColourTheirRangeAndUnderline) {
    const Image& img = draw([] {
        TextHighlight red_tail;
        // The range covers the last four of eight equal letters, so its start falls on the middle
        // of the text whatever the font's width.
        red_tail.start = 4;
        red_tail.end = 8;
        red_tail.color = rgb(0xff0000).to_hsla();
        // The underline has no colour of its own, and the row scan at the end expects it in the
        // red of the range.
        red_tail.underline = Decoration{2, std::nullopt, false};
        return div().absolute().left(px(10)).top(px(10)).text_size(px(24)).text_color(black()).child(
            text("MMMMMMMM").highlights({red_tail}).id("t"));
    });
    Bounds b = *win.bounds("t");
    const float mid = b.left() + b.width() / 2;
    int black_left = 0, red_right = 0, red_left = 0, black_right = 0;
    for (int y = static_cast<int>(b.top()); y < static_cast<int>(b.bottom()); ++y)
        for (int x = static_cast<int>(b.left()); x < static_cast<int>(b.right()); ++x) {
            uint32_t p = img.pixel(x, y);
            bool is_black = channel(p, 24) < 60 && channel(p, 16) < 60;
            bool is_red = channel(p, 24) > 200 && channel(p, 16) < 60 && channel(p, 8) < 60;
            // Leaves out 2 px on each side of the middle, where the edge pixels of the two
            // neighbouring letters could be taken for the wrong half.
            bool left = x + 0.5f < mid - 2, right = x + 0.5f > mid + 2;
            if (is_black && left) ++black_left;
            if (is_black && right) ++black_right;
            if (is_red && left) ++red_left;
            if (is_red && right) ++red_right;
        }
    EXPECT_GT(black_left, 50);
    EXPECT_GT(red_right, 50);
    EXPECT_EQ(red_left, 0);
    EXPECT_EQ(black_right, 0);
    // The underline: a red row spanning most of the right half.
    int best_row = 0;
    for (int y = static_cast<int>(b.top()); y < static_cast<int>(b.bottom()); ++y) {
        int run = 0;
        // The scan leaves out 3 px at the middle and about one at the right end, so an unbroken
        // underline still passes the limit of half the width less 8.
        for (int x = static_cast<int>(mid + 3); x < static_cast<int>(b.right()) - 1; ++x)
            if (channel(img.pixel(x, y), 24) > 200 && channel(img.pixel(x, y), 16) < 60) ++run;
        best_row = std::max(best_row, run);
    }
    EXPECT_GE(best_row, static_cast<int>(b.width() / 2) - 8);
}

TEST_F(PaintTest, HoverRefinementFollowsTheMouse) {
    // The scene is the same in every draw; only the mouse changes between them, so a change of
    // colour can come only from the hover style.
    auto scene = [] {
        return div().id("btn").absolute().left(px(10)).top(px(10)).size(px(20)).bg(paint_red()).cursor_pointer().hover(
            [](StyleRefiner& s) { s.bg(paint_blue()); });
    };
    EXPECT_EQ(draw(scene).pixel(15, 15), kRed);
    win.set_mouse(Point{15, 15}, false);
    EXPECT_EQ(draw(scene).pixel(15, 15), kBlue);
    EXPECT_EQ(win.cursor(), Cursor::PointingHand);
    // The style is found by id in the last drawn frame. It must be the refined one, with the hover
    // background already in it.
    ASSERT_NE(win.style("btn"), nullptr);
    EXPECT_EQ(win.style("btn")->background, paint_blue());
    // No position means that the pointer is nowhere over the window, and both the colour and the
    // cursor must go back.
    win.set_mouse(std::nullopt, false);
    EXPECT_EQ(draw(scene).pixel(15, 15), kRed);
    EXPECT_EQ(win.cursor(), Cursor::Default);
}

TEST_F(PaintTest, ActiveRefinementWhilePressed) {
    // The box has no id, so hover and press must work from the position of the mouse alone.
    auto scene = [] {
        return div()
            .absolute()
            .left(px(10))
            .top(px(10))
            .size(px(20))
            .bg(paint_red())
            .hover([](StyleRefiner& s) { s.bg(paint_blue()); })
            .active([](StyleRefiner& s) { s.bg(black()); });
    };
    // Pressed over the box, both refinements apply and the active one wins, giving black instead
    // of blue.
    win.set_mouse(Point{15, 15}, true);
    EXPECT_EQ(draw(scene).pixel(15, 15), 0x000000ffu);
    win.set_mouse(Point{15, 15}, false);
    EXPECT_EQ(draw(scene).pixel(15, 15), kBlue);
    // The button is down but the pointer is outside the box, so neither style applies.
    win.set_mouse(Point{50, 50}, true);  // pressed elsewhere
    EXPECT_EQ(draw(scene).pixel(15, 15), kRed);
}

TEST_F(PaintTest, GroupHoverRestylesDescendants) {
    auto scene = [] {
        // The restyled square sits at x 80 to 90 in a row 100 px wide. The mouse goes to (10, 10),
        // inside the row but away from the square, so the change comes from the group and not from
        // the square's own hover.
        return div().group("row").absolute().left(px(0)).top(px(0)).w(px(100)).h(px(20)).child(
            div().absolute().left(px(80)).size(px(10)).bg(paint_red()).group_hover("row", [](StyleRefiner& s) { s.bg(paint_blue()); }));
    };
    EXPECT_EQ(draw(scene).pixel(85, 5), kRed);
    win.set_mouse(Point{10, 10}, false);
    EXPECT_EQ(draw(scene).pixel(85, 5), kBlue);
}

// A text colour a state style gives an element reaches the text and icons
// inside it that take their colour from it, under the pointer moved there
// and away again; content that sets its own colour keeps it.
TEST_F(PaintTest, StateTextColoursReachTheTextInside) {
    // The shape fills its whole viewBox, so the box of the icon holds plenty of pixels in the ink
    // to be counted.
    app.assets().add("icons/dot.svg",
                     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                     R"(<rect x="0" y="0" width="10" height="10" fill="black"/></svg>)");
    // Holds the subtree for the case with kept content. It lives outside the scenes so that it
    // lasts from one frame to the next.
    std::shared_ptr<KeptSubtree> slot;
    auto label = [] { return text("MMMM").id("t"); };
    auto box = [] { return div().id("box").absolute().left(px(10)).top(px(10)).w(px(120)).h(px(40)).text_size(px(20)); };
    // The order matters: an Ink is used as the index into the counts that inks() returns.
    enum class Ink { Black, Red, Blue };
    struct Case {
        const char* name;
        std::function<AnyElement()> scene;
        Ink rest, hovered;
    };
    // Each scene gives the measured element the id "t", so one counting function serves text and
    // icons alike. The second case sets no colour at rest and relies on black being the default.
    const Case cases[] = {
        {"hover", [&] { return box().text_color(black()).hover([](StyleRefiner& r) { r.text_color(paint_red()); }).child(label()).into_any(); },
         Ink::Black, Ink::Red},
        {"inherited colour, hover", [&] { return box().hover([](StyleRefiner& r) { r.text_color(paint_red()); }).child(div().child(label())).into_any(); },
         Ink::Black, Ink::Red},
        {"group hover", [&] {
             return box().group("g").child(div().text_color(black()).group_hover("g", [](StyleRefiner& r) { r.text_color(paint_blue()); }).child(label())).into_any();
         }, Ink::Black, Ink::Blue},
        {"own colour inside", [&] {
             return box().text_color(black()).hover([](StyleRefiner& r) { r.text_color(paint_red()); }).child(div().text_color(paint_blue()).child(label())).into_any();
         }, Ink::Blue, Ink::Blue},
        {"hover background only", [&] { return box().text_color(black()).hover([](StyleRefiner& r) { r.bg(white()); }).child(label()).into_any(); },
         Ink::Black, Ink::Black},
        {"kept content", [&] {
             // The label is built inside a kept subtree, while the colour changes on the box
             // outside it. The new colour has to reach the text although the content may be
             // carried over from the frame before.
             return box().text_color(black()).hover([](StyleRefiner& r) { r.text_color(paint_red()); }).child(kept(slot, "k", [&] { return div().child(label()).into_any(); })).into_any();
         }, Ink::Black, Ink::Red},
        {"icon", [&] {
             return box().text_color(black()).hover([](StyleRefiner& r) { r.text_color(paint_red()); })
                 .child(svg().id("t").path("icons/dot.svg").size(px(20))).into_any();
         }, Ink::Black, Ink::Red},
    };
    // The pixels of element "t" in each ink.
    auto inks = [&](const Image& img) {
        // Reads the bounds of the last drawn frame, so the image passed in must come from that
        // same frame.
        const Bounds b = *win.bounds("t");
        int black_px = 0, red_px = 0, blue_px = 0;
        for (int y = static_cast<int>(b.top()); y < static_cast<int>(b.bottom()); ++y)
            for (int x = static_cast<int>(b.left()); x < static_cast<int>(b.right()); ++x) {
                const uint32_t p = img.pixel(x, y);
                const int r = channel(p, 24), g = channel(p, 16), bl = channel(p, 8);
                // Each comparison adds 0 or 1. The limits leave gaps between the inks, so blended
                // edge pixels and the white ground count as none of them.
                black_px += r < 60 && g < 60 && bl < 60;
                red_px += r > 200 && g < 60 && bl < 60;
                blue_px += bl > 200 && r < 60 && g < 60;
            }
        return std::array<int, 3>{black_px, red_px, blue_px};
    };
    auto check = [&](const Case& c, Ink want, const char* when) {
        const std::array<int, 3> n = inks(draw(c.scene));
        for (int k = 0; k < 3; ++k) {
            // The wanted ink must be well present and the other two must be missing altogether, so
            // even a single letter left in the old colour fails.
            if (k == static_cast<int>(want)) EXPECT_GT(n[k], 20) << c.name << ", " << when << ": ink " << k;
            else EXPECT_EQ(n[k], 0) << c.name << ", " << when << ": ink " << k;
        }
    };
    for (const Case& c : cases) {
        // Drops what an earlier case may have kept, so each case starts with content built afresh.
        slot.reset();
        // (190, 90) is outside the box, which spans 10 to 130 by 10 to 50.
        win.simulate_mouse_move({190, 90});
        check(c, c.rest, "at rest");
        // A second frame with nothing changed is where kept content could come back in a wrong
        // colour, so each state is drawn twice.
        check(c, c.rest, "at rest again");
        // (100, 30) is inside the box but, in the icon case, well to the right of the 20 px icon,
        // so it is the hover of the box that is tested.
        win.simulate_mouse_move({100, 30});
        check(c, c.hovered, "under the pointer");
        check(c, c.hovered, "under the pointer again");
        win.simulate_mouse_move({190, 90});
        check(c, c.rest, "left");
    }
    // The text's record tells the colour it paints in.
    draw(cases[0].scene);
    // The mouse is moved between two draws: the first puts the box back on screen at rest, the
    // second records the style under the pointer.
    win.simulate_mouse_move({100, 30});
    draw(cases[0].scene);
    ASSERT_NE(win.text_style("t"), nullptr);
    EXPECT_EQ(win.text_style("t")->color, paint_red());
}

TEST_F(PaintTest, EachFrameStartsFromTransparentPixels) {
    // The window's pixels are reused from frame to frame: what the last
    // frame painted must not show through where this one paints nothing.
    win.set_root([](Window&, App&) {
        // Sets the root directly, not through draw(), whose white ground would cover what an
        // earlier frame left behind.
        Div d = div();
        d.absolute().size_full().child(div().absolute().left(px(0)).size(px(30)).bg(paint_red()));
        return d.into_any();
    });
    EXPECT_EQ(win.draw().pixel(5, 5), kRed);
    win.set_root([](Window&, App&) {
        Div d = div();
        d.absolute().size_full().child(div().absolute().left(px(40)).size(px(30)).bg(paint_blue()));
        return d.into_any();
    });
    const Image& second = win.draw();
    // Red was painted here a frame ago and nothing is now, so the pixel must be 0 in alpha as well
    // as in colour.
    EXPECT_EQ(second.pixel(5, 5), 0u);
    EXPECT_EQ(second.pixel(45, 5), kBlue);
}

TEST(ImageFill, FillsEveryPixelAndGivesTheImageANewKey) {
    struct Case {
        Hsla colour;
        uint32_t pixel;
    };
    // The second and third cases follow each other on purpose: the pixels are 0 both before and
    // after the third fill, yet the key must still change.
    const Case cases[] = {
        {paint_red(), kRed},
        {transparent_black(), 0u},
        {hsla(0.5f, 1.0f, 0.5f, 0.0f), 0u},  // any colour with no alpha is transparent black
        {paint_blue(), kBlue},
    };
    Image img(7, 3);
    for (const Case& c : cases) {
        // Taken before the fill, because the check is that filling alone moves the key on.
        const uint64_t key = img.cache_key();
        img.fill(c.colour);
        EXPECT_NE(img.cache_key(), key);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(img.pixel(x, y), c.pixel) << x << "," << y;
    }
}

TEST_F(PaintTest, ImagesScaleAndFit) {
    // A window of 4 x 2 px serves as the source, which makes an image twice as wide as it is high.
    TestWindow source(app, {4, 2});
    source.set_root([](Window&, App&) { return div().size_full().bg(paint_red()).into_any(); });
    // Taken as a copy, and copied again into the scene, so it does not depend on the source
    // window's next frame.
    Image wide = source.draw();
    // Not called img like elsewhere, since that name would hide the img() element function used in
    // the scene.
    const Image& out = draw([wide] {
        Div d = div();
        d.absolute().size_full();
        d.child(img(wide).absolute().left(px(0)).top(px(0)).w(px(40)).h(px(40)));
        // Contain scales by the smaller factor, here 40 / 4 = 10, which gives 40 x 20 centred in
        // the box: rows 10 to 30.
        d.child(img(wide).object_fit(ObjectFit::Contain).absolute().left(px(50)).top(px(0)).w(px(40)).h(px(40)));
        return d;
    });
    EXPECT_EQ(out.pixel(20, 35), kRed);   // filled: stretched over the whole box
    EXPECT_EQ(out.pixel(70, 20), kRed);   // contained: a 40 x 20 band in the middle
    EXPECT_EQ(out.pixel(70, 5), kWhite);
    EXPECT_EQ(out.pixel(70, 35), kWhite);
}

TEST_F(PaintTest, TransformsMoveWhatIsPainted) {
    const Image& img = draw([] {
        return canvas([](const Bounds&, Painter& p) {
                   // The scale applies to what is drawn and not to the translation, so the quad
                   // from 0 to 10 lands at x 100 to 120 and y 50 to 70. Scaling the translation
                   // too would put it at (200, 100), off the image.
                   p.push_transform(Transform::translate(100, 50).then(Transform::scale(2, 2)));
                   Quad q;
                   q.bounds = {{0, 0}, {10, 10}};
                   q.background = paint_blue();
                   p.paint_quad(q);
                   p.pop_transform();
               })
            .absolute()
            .size_full();
    });
    EXPECT_EQ(img.pixel(119, 69), kBlue);
    EXPECT_EQ(img.pixel(121, 71), kWhite);
    EXPECT_EQ(img.pixel(5, 5), kWhite);
}

TEST_F(PaintTest, CanvasPrepaintStateReachesPaint) {
    const Image& img = draw([] {
        // The first callback returns the state and the second receives it. The triangle is drawn
        // from that state alone, so it appears in the right place only if the value has come
        // through.
        return canvas<Bounds>([](const Bounds& b, FrameCx&) { return b; },
                              [](const Bounds&, Bounds& state, FrameCx& cx) {
                                  Path tri;
                                  // The legs are 6 px long. The middle of pixel (31, 31) is 1.5 +
                                  // 1.5 = 3 px in, inside the slanted side at 6, while (36, 36)
                                  // gives 13 and is outside.
                                  tri.move_to(state.origin)
                                      .line_to({state.left() + 6, state.top()})
                                      .line_to({state.left(), state.top() + 6})
                                      .close();
                                  cx.painter().fill_path(tri, paint_red());
                              })
            .absolute()
            .left(px(30))
            .top(px(30))
            .size(px(20));
    });
    EXPECT_EQ(img.pixel(31, 31), kRed);
    EXPECT_EQ(img.pixel(36, 36), kWhite);
}

// Lines drawn for the line cache, many in a row, of different lengths,
// sizes, weights, colours, quarter-pixel origins and pixel ratios (a long
// line first, shorter ones after it), hold the pixels each line has drawn
// alone on an image of its own.
TEST(LineCache, EachLineHoldsThePixelsOfItsOwnImage) {
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {200, 100}};
    TextSystem& text = app.text_system();
    // One cache serves all the cases, so traces that an earlier, longer line left in shared memory
    // would show in a later one.
    detail::PaintCaches caches;
    const std::string long_text(300, 'W');
    // Wider than the scratch image may grow: drawn on an image of its own.
    const std::string very_long_text(900, 'W');
    struct Case {
        std::string text;
        float size;
        uint16_t weight;
        uint32_t rgb;
        float dpr;
        // Quarters of a pixel from 0 to 3, by which the origin of the line is moved.
        int qx, qy;
    };
    const std::vector<Case> cases = {
        {long_text, 24, 400, 0x000000, 1, 0, 0},  {"12345.678", 13, 400, 0x202020, 1, 1, 0},
        {very_long_text, 13, 400, 0x000000, 1, 1, 0}, {"after it", 13, 400, 0x000000, 1, 2, 0},
        {"gjpqy|", 13, 700, 0xc00000, 1, 3, 2},    {"-0.5", 11, 400, 0x0000ff, 1, 2, 3},
        {"Ünïcödé ≠ ascii", 15, 400, 0x008000, 1, 0, 1}, {"2026-12-29", 13, 400, 0x000000, 2, 1, 1},
        {long_text, 13, 400, 0x000000, 2, 0, 0},  {"x", 13, 400, 0x000000, 2, 3, 3},
        {"x", 13, 400, 0x000000, 1.5f, 2, 2},     {"back at one", 13, 400, 0x000000, 1, 0, 0},
    };
    for (const Case& c : cases) {
        TextRun run;
        // The length counts bytes, not characters: the accented letters in one of the cases take
        // more than one byte each in UTF-8.
        run.len = c.text.size();
        run.font.weight = c.weight;
        const ShapedLine line = text.shape_line(c.text, c.size, run);
        const Hsla colour = rgb(c.rgb).to_hsla();
        const QImage& cached = caches.line(line, colour, c.dpr, c.qx, c.qy);
        const detail::ShapedLineData* d = line.data();
        // Must follow the cache's own sizing, or the size check below fails. The line gets 3 px
        // more than its width and height, and the result is rounded up in device pixels: a width
        // of 10.2 at 1.5 gives 13.2 * 1.5 = 19.8, so 20.
        QImage alone(static_cast<int>(std::ceil((d->width + 3) * c.dpr)),
                     static_cast<int>(std::ceil((d->ascent + d->descent + 3) * c.dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        alone.setDevicePixelRatio(c.dpr);
        alone.fill(Qt::transparent);
        {
            // The painter has a block of its own so that it has finished before the image is read.
            QPainter p(&alone);
            p.setPen(detail::to_qcolor(colour));
            // The origin is 1 px in plus the quarter offset, at most 1.75, which leaves part of
            // the 3 px margin on the far side for ink that reaches beyond the line's width.
            for (const QGlyphRun& g : d->glyph_runs) p.drawGlyphRun(QPointF(1 + c.qx / 4.0, 1 + c.qy / 4.0), g);
        }
        ASSERT_EQ(cached.size(), alone.size()) << c.text;
        EXPECT_EQ(cached.devicePixelRatio(), c.dpr) << c.text;
        // Two blank images would be equal too, so the line must also have left some ink.
        bool inked = false, same = true;
        for (int y = 0; y < alone.height() && same; ++y)
            for (int x = 0; x < alone.width(); ++x) {
                inked = inked || qAlpha(alone.pixel(x, y)) > 0;
                // Reports the first differing pixel and stops, since one misplaced line would
                // otherwise give thousands of failures.
                if (cached.pixel(x, y) != alone.pixel(x, y)) {
                    ADD_FAILURE() << c.text << " at " << c.dpr << "x differs at " << x << "," << y;
                    same = false;
                    break;
                }
            }
        EXPECT_TRUE(inked) << c.text;
    }
}

// Antialiased paths drawn again at the same place come from layers of
// their own from the second frame on: the frames drawn from them hold the
// bytes of the same paths drawn directly, for fills in a translucent
// colour, solid, dashed and mitred strokes, curves, paths over one
// another, fractional offsets and a clip cutting them; a path under a
// scale or at half opacity is drawn directly.
TEST(PathLayers, FramesFromLayersHoldTheBytesOfPathsDrawnDirectly) {
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {200, 100}};
    // Makes a wave through eight steps of 12.7 px. The closed form starts and ends on a base line
    // at y = 18 and can be filled; the open one is just the wave. The x offset also shifts the
    // phase of the sine, so another offset gives another shape and not only a moved one.
    auto spark = [](float ox, float oy, bool closed) {
        Path p;
        p.move_to({2 + ox, (closed ? 18.0f : 10.0f) + oy});
        if (closed) p.line_to({2 + ox, 10 + oy});
        for (int i = 1; i < 9; ++i)
            p.line_to({2 + ox + static_cast<float>(i) * 12.7f, 10 + oy + 7 * std::sin(static_cast<float>(i) * 1.3f + ox)});
        if (closed) p.line_to({2 + ox + 8 * 12.7f, 18 + oy}).close();
        return p;
    };
    Path curve;
    curve.move_to({3.3f, 20.1f}).cubic_to({30, -5}, {60, 45}, {90.6f, 12.2f}).quad_to({110, 0}, {118.4f, 19.7f});
    // The empty dash list makes this stroke solid; the next one has dashes of 3 and gaps of 2.
    Stroke mitred{1.5f, rgb(0x1e64dc).to_hsla(), {}, 4};
    Stroke dashed{1.25f, rgb(0x802020).to_hsla(), {3, 2}, 4};
    // The frame: every case in a row of its own over stripes.
    auto draw = [&](QImage& img, detail::PaintCaches& caches) {
        // Bands of seven rows in two light shades, so that a translucent colour or a soft edge
        // blended in the wrong place changes the bytes.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, (y / 7) % 2 ? qRgb(243, 243, 243) : qRgb(255, 255, 255));
        QPainter qp(&img);
        detail::QtPainter p(qp, caches, Bounds{{0, 0}, {static_cast<float>(img.width()), static_cast<float>(img.height())}});
        for (int v = 0; v < 12; ++v) {
            // The remainders by 8 and by 9 never repeat as a pair within twelve cases, so no two
            // of them draw the same path.
            const float ox = 0.13f * static_cast<float>(v % 8), oy = 0.11f * static_cast<float>(v % 9);
            // Cases go in two columns 140 px apart and six rows 32 px apart, plus steps of a
            // quarter and a half pixel. Case 11 lands at x = 5 + 0.75 + 140 = 145.75 and y = 3 +
            // 160 + 1 = 164.
            p.push_transform(Transform::translate(5 + 0.25f * static_cast<float>(v % 4) + 140 * static_cast<float>(v % 2),
                                                  3 + 32 * static_cast<float>(v / 2) + 0.5f * static_cast<float>(v % 3)));
            // Cases 0, 3, 6 and 9 are clipped at fractional edges that cut both ends of the wave.
            if (v % 3 == 0) p.push_clip(Bounds{{10.5f, 2.25f}, {90.0f, 14.5f}});
            // The opacity rises from 0.1 to 0.87, so no fill hides the stripes completely.
            p.fill_path(spark(ox, oy, true), Hsla{0.6f, 0.7f, 0.5f, 0.1f + 0.07f * static_cast<float>(v)});
            // Odd cases use a full Stroke and even ones the short form with a border style, so
            // both ways of stroking are covered.
            if (v % 2) p.stroke_path(spark(ox, oy, false), mitred);
            else p.stroke_path(spark(ox, oy, false), 1.5f, rgb(0x1e64dc).to_hsla(), BorderStyle::Solid);
            if (v % 4 == 1) p.stroke_path(curve, dashed);
            if (v % 4 == 2) p.stroke_path(curve, 2, rgb(0x208020).to_hsla(), BorderStyle::Dashed);
            // Drawn under a scale, so this path adds nothing to the number of layers checked at
            // the end.
            if (v == 5) {
                p.push_transform(Transform::scale(1.5f, 1.5f));
                p.fill_path(curve, rgb(0x000000).to_hsla());
                p.pop_transform();
            }
            if (v == 7) {
                p.push_opacity(0.5f);
                p.stroke_path(curve, mitred);
                p.pop_opacity();
            }
            // The clip was pushed after the transform, so it is taken off first.
            if (v % 3 == 0) p.pop_clip();
            p.pop_transform();
        }
    };
    const QSize size(300, 200);
    QImage direct(size, QImage::Format_ARGB32_Premultiplied);
    {
        // A cache that has seen no path before draws them all directly, which makes this image the
        // reference for the frames below.
        detail::PaintCaches first_sight;
        draw(direct, first_sight);
        EXPECT_EQ(first_sight.path_layers(), 0u) << "a first frame draws every path directly";
    }
    detail::PaintCaches caches;
    for (int frame = 0; frame < 3; ++frame) {
        // The new image has no defined pixels yet; the stripes written at the start of draw()
        // cover every one.
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        draw(img, caches);
        // Closes the frame for the cache. Without it the three passes would not count as separate
        // frames, and layers depend on a path being drawn again in a later one.
        caches.end_frame();
        // Frame 0 still draws directly; the later ones must give the same bytes from layers.
        EXPECT_TRUE(img == direct) << "frame " << frame;
    }
    // Every fill and stroke but the scaled and the half-opaque one.
    EXPECT_EQ(caches.path_layers(), 12u + 12u + 6u);
}

TEST(ShadowImage, ALargeShadowIsItsBlurredCornersAndARepeatedMiddle) {
    struct Case {
        float w, h;
        Corners<float> radii;
        BoxShadow shadow;
        float dpr;
    } cases[] = {
        {420, 300, {4, 4, 4, 4}, BoxShadow{hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, 1},
        {420, 301.5f, {4, 4, 4, 4}, BoxShadow{hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}, 2},
        {50, 800, {0, 8, 0, 2}, BoxShadow{hsla(0.6f, 1, 0.5f, 0.5f), {0, 0}, 10, 3}, 1.5f},
        {30, 24, {3, 3, 3, 3}, BoxShadow{hsla(0, 0, 0, 0.6f), {0, 4}, 10, 0}, 1},  // too small to slice
        {200, 120, {0, 0, 0, 0}, BoxShadow{hsla(0, 0, 0, 0.3f), {0, 0}, 0, 2}, 1},  // no blur
    };
    // The cases vary what could move a seam: fractional sizes and scales, a negative spread,
    // corners of unequal radius and a long narrow shape.
    for (const Case& c : cases) {
        // The last argument chooses the way: false blurs the whole shadow, true puts it together
        // from slices where the size allows.
        const QImage whole = detail::shadow_image(c.w, c.h, c.radii, c.shadow, c.dpr, false);
        const QImage sliced = detail::shadow_image(c.w, c.h, c.radii, c.shadow, c.dpr, true);
        // Stops here on a mismatch, because the loop below reads both images by the size of one.
        ASSERT_EQ(sliced.size(), whole.size()) << c.w << "x" << c.h;
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) differing += whole.pixel(x, y) != sliced.pixel(x, y);
        EXPECT_EQ(differing, 0) << c.w << "x" << c.h << " at " << c.dpr;
    }
}

// A tall fill is painted in bands of whole device rows (the raster
// engine's own threads stay out of it); every pixel must be what one fill
// of the whole rectangle gives, at any scale, at fractional edges, opaque
// or translucent, over a background that is not plain.
TEST(QuadFill, ATallFillInBandsGivesThePixelsOfOneFill) {
    // The cases include edges between device pixels, a scale of 1.25 and 1.5 where one unit is no
    // whole number of rows, and a rectangle reaching out of the canvas on every side.
    struct Case {
        Bounds b;
        Hsla colour;
        float dpr;
    } cases[] = {
        {{{10, 10}, {180, 300}}, hsla(0.6f, 0.8f, 0.5f, 0.25f), 1},
        {{{3.3f, 7.6f}, {150.2f, 333.7f}}, hsla(0.1f, 0.9f, 0.4f, 0.6f), 1},
        {{{3.3f, 7.6f}, {150.2f, 333.7f}}, hsla(0.1f, 0.9f, 0.4f, 0.6f), 1.25f},
        {{{0, 0.5f}, {200, 380.5f}}, hsla(0.3f, 0.5f, 0.5f, 1), 2},
        {{{5, 90}, {50, 95.9f}}, hsla(0, 1, 0.5f, 0.5f), 1},  // short: one fill
        {{{-20.5f, -40.5f}, {240, 500}}, hsla(0.8f, 0.4f, 0.6f, 0.1f), 1.5f},
    };
    for (const Case& c : cases) {
        // Makes a striped canvas of 200 x 400 units, for example 250 x 500 device pixels at 1.25.
        auto canvas = [&] {
            QImage img(static_cast<int>(200 * c.dpr), static_cast<int>(400 * c.dpr), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(c.dpr);
            img.fill(Qt::white);
            QPainter qp(&img);
            // Stripes under the fill, so that a row blended twice or missed shows.
            for (int y = 0; y < 400; y += 7) qp.fillRect(QRectF(0, y, 200, 3), QColor(20, 120, 200, 255));
            return img;
        };
        // Two separate calls give two images with the same ground, one for each way of filling.
        QImage banded = canvas(), whole = canvas();
        {
            QPainter qp(&banded);
            detail::PaintCaches caches;
            detail::QtPainter painter(qp, caches, Bounds{{0, 0}, {200, 400}});
            Quad q;
            q.bounds = c.b;
            q.background = c.colour;
            painter.paint_quad(q);
        }
        {
            QPainter qp(&whole);
            // Without antialiasing a fractional edge falls on a whole device row or column, so the
            // reference has no half-covered rim; the painted quad must choose the same rows and
            // columns.
            qp.setRenderHint(QPainter::Antialiasing, false);
            qp.fillRect(QRectF(c.b.origin.x, c.b.origin.y, c.b.size.width, c.b.size.height), detail::to_qcolor(c.colour));
        }
        // Counts the differences instead of failing at each one, so a shifted band gives one
        // message and its size.
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) differing += whole.pixel(x, y) != banded.pixel(x, y);
        EXPECT_EQ(differing, 0) << c.b.origin.y << "+" << c.b.size.height << " at " << c.dpr;
    }
}

// A window's pixels are reused from frame to frame: whatever the next
// frame begins with, it leaves the bytes a fresh image would get, also
// where it covers only part of the window, fades, rounds its corners,
// draws nothing, or stops short of the last device pixel of a fractional
// scale.
TEST(ReusedFrameTest, NextFrameGivesTheBytesOfAFreshImage) {
    using Root = std::function<AnyElement()>;
    // Declared before the cases because the closure of one of them refers to it.
    const Hsla half_red = hsla(0, 1, 0.5f, 0.5f);
    struct Case {
        const char* name;
        float scale;
        Root root;
    };
    // Each root leaves some pixels for the earlier frame to show through, or could seem to cover
    // them all: by transparency, by size, by cut corners, by opacity, or at a fractional edge.
    const Case cases[] = {
        {"opaque over all", 1, [] { return div().size_full().bg(white()).child(div().size(px(20)).bg(paint_blue())).into_any(); }},
        {"translucent over all", 1, [&] { return div().size_full().bg(half_red).into_any(); }},
        {"no background", 1, [] { return div().size_full().child(div().size(px(30)).bg(paint_blue())).into_any(); }},
        {"opaque over part", 1, [] { return div().w(px(150)).h(px(100)).bg(white()).into_any(); }},
        {"nothing drawn", 1, [] { return div().into_any(); }},
        {"rounded", 1, [] { return div().size_full().rounded(12).bg(white()).into_any(); }},
        {"faded", 1, [] { return div().size_full().opacity(0.5f).bg(white()).into_any(); }},
        {"opaque at 1.5", 1.5f, [] { return div().size_full().bg(white()).into_any(); }},
    };
    // Copies the pixels out, row by row, so that a result stays as it was when the window draws
    // again into the same memory.
    auto bytes = [](const Image& img) {
        std::vector<uint32_t> out;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) out.push_back(img.pixel(x, y));
        return out;
    };
    for (const Case& c : cases) {
        auto dispatcher = std::make_shared<TestDispatcher>();
        App app{dispatcher};
        // 201 × 101 at 1.5 is 302 × 152 device pixels, the last ones half
        // inside the viewport.
        const Size size = c.scale == 1 ? Size{200, 100} : Size{201, 101};
        // Two windows of the same size and scale; they differ only in that one has already drawn a
        // frame.
        TestWindow reused{app, size, c.scale}, fresh{app, size, c.scale};
        reused.set_root([](Window&, App&) { return div().size_full().bg(paint_red()).into_any(); });
        // Makes sure that the red is really there, since without it the comparison below would
        // prove nothing.
        ASSERT_EQ(reused.draw().pixel(5, 5), kRed) << c.name;
        reused.set_root([&](Window&, App&) { return c.root(); });
        fresh.set_root([&](Window&, App&) { return c.root(); });
        // Copied before the window draws once more, as that frame goes into the same pixels.
        const std::vector<uint32_t> again = bytes(reused.draw());
        // The fresh window draws this root as its first frame, so any red left in the reused one
        // shows up as a difference.
        EXPECT_EQ(again, bytes(fresh.draw())) << c.name;
        // The same frame once more on the same pixels.
        EXPECT_EQ(bytes(reused.draw()), again) << c.name;
    }
}

}  // namespace
}  // namespace ui
