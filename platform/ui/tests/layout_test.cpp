// Layout of element trees, asserted by element id on an offscreen window.
#include <gtest/gtest.h>

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Small element trees are laid out in a 400 by 300 test window, and the resulting bounds are
// compared with numbers worked out by hand. A test hands draw a closure that builds the tree; draw
// installs it as the window's root and runs a frame, after which b and the window's own queries
// look elements up by id. Lookups therefore have to follow a draw, and an element needs an id to
// be checked. Bounds are in window coordinates, so a child's position includes the offsets of its
// ancestors. Two derived fixtures add parameters for table-driven cases.
class LayoutTest : public ::testing::Test {
protected:
    // Members are constructed in declaration order, and app needs the dispatcher just as win needs
    // app, so these three lines cannot be reordered.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {400, 300}};

    template <class F>
    void draw(F make) {
        // The closure is captured by value, so the root builder stays usable after draw has
        // returned.
        win.set_root([make](Window&, App&) { return make(); });
        win.draw();
    }
    // A missing id records a failure and yields zero bounds, so the test can go on. An ASSERT
    // cannot be used here because the function returns a value.
    Bounds b(const std::string& id) {
        auto r = win.bounds(id);
        EXPECT_TRUE(r.has_value()) << "no element " << id;
        return r.value_or(Bounds{});
    }
};

// EXPECT_FLOAT_EQ allows a few units of rounding error, which matters for positions derived from
// percentages and shared space.
void expect_bounds(const Bounds& got, float x, float y, float w, float h, const std::string& what) {
    EXPECT_FLOAT_EQ(got.left(), x) << what;
    EXPECT_FLOAT_EQ(got.top(), y) << what;
    EXPECT_FLOAT_EQ(got.width(), w) << what;
    EXPECT_FLOAT_EQ(got.height(), h) << what;
}

TEST_F(LayoutTest, FlexOneOneZeroRowsBesideFixedColumn) {
    draw([] {
        Div body = div();
        body.id("body").flex_col().flex_1();
        for (int i = 0; i < 3; ++i) body.child(div().id(ElementId("row-", i)).flex_1());
        return div()
            .id("root")
            .flex_row()
            .size(percent(100))
            .child(div().id("header").w(px(48)).flex_shrink_0())
            .child(std::move(body))
            .into_any();
    });
    expect_bounds(b("root"), 0, 0, 400, 300, "root");
    expect_bounds(b("header"), 0, 0, 48, 300, "header");
    expect_bounds(b("body"), 48, 0, 352, 300, "body");
    // The rows split the body's 300 px equally, 100 each, and are as wide as what the 48 px header
    // leaves: 400 - 48 = 352.
    for (int i = 0; i < 3; ++i) expect_bounds(b("row-" + std::to_string(i)), 48, 100.0f * i, 352, 100, "row");
}

TEST_F(LayoutTest, AutomaticMinimumHoldsAgainstZeroBasis) {
    // A zero basis shares the space by grow factor, but an item whose
    // minimum is automatic keeps its content width.
    draw([] {
        return div()
            .flex_row()
            .w(px(300))
            .child(div().id("a").flex_1().child(div().w(px(120))))
            .child(div().id("b").flex_grow(2).flex_basis(px(0)).min_w_0())
            .into_any();
    });
    // By grow factor alone a would get 100 px and b 200. The 120 px child raises a to 120, and b
    // takes the remaining 180. Nothing in the row has a height, so both are 0 high.
    expect_bounds(b("a"), 0, 0, 120, 0, "a keeps its 120 px content minimum");
    expect_bounds(b("b"), 120, 0, 180, 0, "b");
}

TEST_F(LayoutTest, Gaps) {
    draw([] {
        Div row = div();
        row.id("row").flex_row().gap_x(px(10)).h(px(20));
        for (int i = 0; i < 3; ++i) row.child(div().id(ElementId("c", i)).w(px(50)));
        Div col = div();
        col.id("col").flex_col().gap_y(rems(0.5)).w(px(30));
        for (int i = 0; i < 3; ++i) col.child(div().id(ElementId("r", i)).h(px(10)));
        return div().child(std::move(row)).child(std::move(col)).into_any();
    });
    // Each step is 50 px of item plus the 10 px gap.
    for (int i = 0; i < 3; ++i) expect_bounds(b("c" + std::to_string(i)), 60.0f * i, 0, 50, 20, "row item");
    // The column starts below the 20 px row. With a rem of 16 px the gap is 8, so the step is 10 +
    // 8 = 18.
    for (int i = 0; i < 3; ++i) expect_bounds(b("r" + std::to_string(i)), 0, 20 + 18.0f * i, 30, 10, "col item");
    // Gaps lie between items only: 3·10 + 2·8 = 46.
    expect_bounds(b("col"), 0, 20, 30, 46, "column height includes the gaps");
}

TEST_F(LayoutTest, BorderBoxPadding) {
    draw([] {
        return div()
            .id("box")
            .flex_row()
            .w(px(100))
            .h(px(50))
            .p(px(10))
            .border(2)
            .child(div().id("inner").flex_1())
            .into_any();
    });
    expect_bounds(b("box"), 0, 0, 100, 50, "size includes padding and border");
    // Each side loses 2 px of border and 10 of padding, leaving 100 - 24 = 76 by 50 - 24 = 26.
    expect_bounds(b("inner"), 12, 12, 76, 26, "content box");
}

TEST_F(LayoutTest, PaddingLargerThanSizeFloorsTheBox) {
    draw([] { return div().child(div().id("box").w(px(10)).h(px(4)).p(px(8))).into_any(); });
    // The padding alone takes 8 + 8 = 16 px on each axis, more than the requested 10 and 4, so it
    // decides both sizes.
    expect_bounds(b("box"), 0, 0, 16, 16, "padding cannot be squeezed");
}

TEST_F(LayoutTest, AbsoluteHandleWithNegativeInsets) {
    draw([] {
        return div()
            .flex_row()
            .p(px(20))
            .child(div()
                       .id("cell")
                       .relative()
                       .w(px(80))
                       .h(px(20))
                       .border(1)
                       .child(div().id("handle").absolute().right(px(-4)).bottom(px(-4)).size(px(7))))
            .into_any();
    });
    expect_bounds(b("cell"), 20, 20, 80, 20, "cell");
    // Insets are measured from the cell's padding box (inside its border).
    expect_bounds(b("handle"), 20 + 1 + 78 + 4 - 7, 20 + 1 + 18 + 4 - 7, 7, 7, "handle");
}

TEST_F(LayoutTest, AbsoluteStretchesBetweenBothInsets) {
    draw([] {
        return div()
            .relative()
            .w(px(200))
            .h(px(100))
            .p(px(10))
            .child(div().id("bar").absolute().left(px(0)).right(px(0)).bottom(px(0)).h(px(20)))
            .child(div().id("fill").absolute().inset(px(5)))
            .child(div().id("static").absolute().size(px(3)))
            .into_any();
    });
    // Insets ignore the parent's 10 px padding, so left and right of 0 give the full 200 px. The
    // bottom inset with a height of 20 puts the top at 80.
    expect_bounds(b("bar"), 0, 80, 200, 20, "bar");
    expect_bounds(b("fill"), 5, 5, 190, 90, "fill");
    // With no inset set, the element stays where normal flow would start, which is inside the
    // padding.
    expect_bounds(b("static"), 10, 10, 3, 3, "static position is the content start");
}

struct MinCase {
    const char* name;
    bool min_w_0;
    bool overflow_hidden;
    float expected_width;
};

class AutoMinimumTest : public LayoutTest, public ::testing::WithParamInterface<MinCase> {};

// The 48 px column leaves 152 px, but the item's child is 300 wide. The automatic minimum holds
// the item at 300 and lets the row overflow; an explicit zero minimum or hidden overflow lets it
// come down to 152.
TEST_P(AutoMinimumTest, ShrinkStopsAtContentUnlessMinimumIsZero) {
    const MinCase c = GetParam();
    draw([c] {
        Div item = div();
        item.id("item").flex_1();
        if (c.min_w_0) item.min_w_0();
        if (c.overflow_hidden) item.overflow_hidden();
        item.child(div().w(px(300)).h(px(10)));
        return div()
            .flex_row()
            .w(px(200))
            .child(div().id("fixed").w(px(48)).flex_shrink_0())
            .child(std::move(item))
            .into_any();
    });
    EXPECT_FLOAT_EQ(b("item").width(), c.expected_width) << c.name;
    EXPECT_FLOAT_EQ(b("item").left(), 48) << c.name;
}

// The cases are named by index because gtest accepts just letters, digits and underscores in these
// names, and the descriptive ones contain spaces.
INSTANTIATE_TEST_SUITE_P(Layout, AutoMinimumTest,
                         ::testing::Values(MinCase{"auto minimum", false, false, 300},
                                           MinCase{"minimum width 0", true, false, 152},
                                           MinCase{"overflow hidden", false, true, 152}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(LayoutTest, ShrinkIsWeightedByBasis) {
    draw([] {
        return div()
            .flex_row()
            .w(px(300))
            .child(div().id("a").w(px(200)).min_w_0())
            .child(div().id("b").w(px(200)).flex_shrink(3).min_w_0())
            .into_any();
    });
    // 100 px of overflow: shares 1·200 and 3·200 give 25 and 75 px.
    EXPECT_FLOAT_EQ(b("a").width(), 175);
    EXPECT_FLOAT_EQ(b("b").width(), 125);
}

TEST_F(LayoutTest, MinAndMaxFreezeItems) {
    draw([] {
        return div()
            .flex_row()
            .w(px(300))
            .child(div().id("a").flex_1().max_w(px(50)))
            .child(div().id("b").flex_1())
            .child(div().id("c").flex_1().min_w(px(150)))
            .into_any();
    });
    // An equal split would be 100 px each. The maximum holds a at 50 and the minimum lifts c to
    // 150, which leaves 300 - 50 - 150 = 100 for b.
    EXPECT_FLOAT_EQ(b("a").width(), 50);
    EXPECT_FLOAT_EQ(b("c").width(), 150);
    EXPECT_FLOAT_EQ(b("b").width(), 100);
}

TEST_F(LayoutTest, Percentages) {
    draw([] {
        return div()
            .id("root")
            .flex_col()
            .size(percent(100))
            .child(div().id("quarter").w(percent(25)).h(percent(50)))
            .child(div().id("margined").w(percent(50)).h(px(10)).ml(percent(10)).pl(percent(5)))
            .child(div().id("basis").flex_basis(percent(10)).flex_shrink_0())
            .into_any();
    });
    expect_bounds(b("quarter"), 0, 0, 100, 150, "quarter");
    // The margin of 10% and the width of 50% resolve against the 400 px parent, giving 40 and 200.
    // The left padding is part of the 200 and does not widen the box.
    expect_bounds(b("margined"), 40, 150, 200, 10, "margined");
    // In a column the basis runs vertically, so 10% is taken of 300, not 400. The top is 150 + 10
    // from the two items above.
    expect_bounds(b("basis"), 0, 160, 400, 30, "basis is 10% of the column height");
}

TEST_F(LayoutTest, RemFollowsTheWindowRemSize) {
    // This has to come before draw, since lengths in rems are resolved during the frame. One rem
    // is then 10 px, making the padding 5 and the inner width 30 - 10 = 20.
    win.set_rem_size(10);
    draw([] {
        return div()
            .flex_row()
            .child(div().id("box").w(rems(3)).h(rems(2)).p(rems(0.5)).child(div().id("in").h(px(1))))
            .into_any();
    });
    expect_bounds(b("box"), 0, 0, 30, 20, "box");
    expect_bounds(b("in"), 5, 5, 20, 1, "in");
}

TEST_F(LayoutTest, NegativeMarginsPullItemsTogether) {
    draw([] {
        return div()
            .flex_row()
            .child(div().id("a").w(px(50)).h(px(10)))
            .child(div().id("b").w(px(50)).h(px(10)).ml(px(-20)).mt(px(-5)))
            .into_any();
    });
    // The left margin moves b back over a, 50 - 20 = 30, and the top margin lifts it above the
    // window's edge.
    expect_bounds(b("b"), 30, -5, 50, 10, "b");
}

struct AlignCase {
    const char* name;
    Justify justify;
    Align align;
    float x1, y1;  // the second item's origin
};

class AlignTest : public LayoutTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignTest, JustifyAndAlign) {
    const AlignCase c = GetParam();
    draw([c] {
        Div row = div();
        row.flex_row().w(px(200)).h(px(100));
        // The style is written directly because the alignment comes from the test case as a value,
        // while the builder has one method per setting.
        row.style_target().justify_content = c.justify;
        row.style_target().align_items = c.align;
        row.child(div().id("a").w(px(40)).h(px(20)));
        // No height is given, so the cross size shows whether the item was stretched (100) or left
        // at its content height (0).
        row.child(div().id("b").w(px(60)));
        return row.into_any();
    });
    EXPECT_FLOAT_EQ(b("b").left(), c.x1) << c.name;
    EXPECT_FLOAT_EQ(b("b").top(), c.y1) << c.name;
    if (c.align == Align::Stretch) EXPECT_FLOAT_EQ(b("b").height(), 100) << c.name;
    else EXPECT_FLOAT_EQ(b("b").height(), 0) << c.name;
}

// The items use 100 of the 200 px, leaving 100 free. Centring puts half of it in front, so b
// starts at 50 + 40 = 90; end and between both arrive at 100 + 40 = 140. On the cross axis b has
// no height, so it sits at 0, 50 or 100.
INSTANTIATE_TEST_SUITE_P(Layout, AlignTest,
                         ::testing::Values(AlignCase{"start", Justify::Start, Align::Start, 40, 0},
                                           AlignCase{"centre", Justify::Center, Align::Center, 90, 50},
                                           AlignCase{"end", Justify::End, Align::End, 140, 100},
                                           AlignCase{"between", Justify::SpaceBetween, Align::Stretch, 140, 0}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(LayoutTest, AlignSelfOverridesTheContainer) {
    draw([] {
        return div()
            .flex_row()
            .items_center()
            .h(px(100))
            .child(div().id("a").w(px(10)).h(px(10)))
            .child(div().id("b").w(px(10)).h(px(10)).self_end())
            .child(div().id("c").w(px(10)).self_stretch())
            .into_any();
    });
    // Centred in 100 px, a 10 px item starts at 45; aligned to the end it starts at 90. The
    // stretched one takes the full height because it sets none itself.
    EXPECT_FLOAT_EQ(b("a").top(), 45);
    EXPECT_FLOAT_EQ(b("b").top(), 90);
    expect_bounds(b("c"), 20, 0, 10, 100, "stretched");
}

TEST_F(LayoutTest, BlockStacksAndStretches) {
    draw([] {
        return div()
            .id("block")
            .w(px(120))
            .p(px(4))
            .child(div().id("a").h(px(10)))
            .child(div().id("b").h(px(10)).w(px(30)).mt(px(6)))
            .into_any();
    });
    // Without a width, a block child fills the content width, 120 - 8 = 112; b keeps the 30 px it
    // asks for.
    expect_bounds(b("a"), 4, 4, 112, 10, "a");
    expect_bounds(b("b"), 4, 20, 30, 10, "b");
    // 4 + 10 + 6 + 10 + 4 = 34, so padding and the margin between the children both count.
    expect_bounds(b("block"), 0, 0, 120, 34, "block height from children");
}

TEST_F(LayoutTest, AspectRatioAndDisplayNone) {
    draw([] {
        return div()
            .flex_row()
            .items_start()
            .child(div().id("wide").w(px(80)).aspect_ratio(2))
            .child(div().id("gone").w(px(50)).h(px(50)).hidden())
            .child(div().id("after").w(px(10)).h(px(10)))
            .into_any();
    });
    // The height comes from the ratio, 80 / 2 = 40. items_start keeps cross-axis stretching out of
    // the result.
    expect_bounds(b("wide"), 0, 0, 80, 40, "wide");
    expect_bounds(b("after"), 80, 0, 10, 10, "display none takes no space");
}

TEST_F(LayoutTest, OverflowHiddenClipsDescendants) {
    draw([] {
        return div()
            .p(px(10))
            .child(div()
                       .id("clipper")
                       .w(px(100))
                       .h(px(100))
                       .border(1)
                       .overflow_hidden()
                       .child(div().id("big").w(px(300)).h(px(300)).child(div().id("deep").size(px(5)))))
            .child(div().id("outside").size(px(5)))
            .into_any();
    });
    // Clipping happens at the padding box: the clipper starts at 10, its border adds 1, and 100 -
    // 2 = 98 remains.
    Bounds expected = Bounds{{11, 11}, {98, 98}};
    EXPECT_EQ(win.clip("big"), expected);
    EXPECT_EQ(win.clip("deep"), expected);
    // An element's own overflow setting does not narrow its own clip, so the clipper still reports
    // the window's area. The extra parentheses stop the macro from splitting the braced values at
    // their commas.
    EXPECT_EQ(win.clip("clipper"), (Bounds{{0, 0}, {400, 300}}));
    EXPECT_EQ(win.clip("outside"), (Bounds{{0, 0}, {400, 300}}));
    expect_bounds(b("big"), 11, 11, 300, 300, "layout is not clipped");
}

TEST_F(LayoutTest, ScrollOffsetMovesChildrenNotLayout) {
    draw([] {
        return div()
            .id("scroller")
            .h(px(50))
            .overflow_y_scroll()
            .scroll_offset({0, 30})
            .child(div().id("first").h(px(40)))
            .child(div().id("second").h(px(40)))
            .into_any();
    });
    // The offset is subtracted from the children's positions: 0 - 30 and 40 - 30.
    EXPECT_FLOAT_EQ(b("first").top(), -30);
    EXPECT_FLOAT_EQ(b("second").top(), 10);
    EXPECT_FLOAT_EQ(win.clip("second")->height(), 50);
    // Content size is measured independently of the offset and of the 50 px viewport: 40 + 40 =
    // 80.
    EXPECT_EQ(win.element("scroller")->content_size, (Size{400, 80}));
}

TEST_F(LayoutTest, SingleLineEllipsis) {
    const std::string label = "A fairly long label that will not fit";
    draw([label] {
        return div()
            .flex_row()
            .child(div().id("cell").w(px(80)).truncate().text_size(px(12)).child(text(label).id("label")))
            .child(div().id("free").text_size(px(12)).child(text(label).id("free-label")))
            .into_any();
    });
    auto shown = win.text("cell");
    ASSERT_TRUE(shown);
    EXPECT_NE(*shown, label);
    ASSERT_GE(shown->size(), 3u);
    // The ellipsis character takes three bytes in UTF-8, hence the arithmetic with 3 here and the
    // size check before it.
    EXPECT_EQ(shown->substr(shown->size() - 3), "\xE2\x80\xA6");
    // What precedes the ellipsis must be an unchanged beginning of the label.
    EXPECT_EQ(label.compare(0, shown->size() - 3, shown->substr(0, shown->size() - 3)), 0);
    EXPECT_LE(b("label").width(), 80);
    // The same text in an item without a width or truncation stays whole and is wider than 80 px,
    // which shows that the cut above came from the cell's limit.
    EXPECT_EQ(win.text("free"), label);
    EXPECT_GT(b("free-label").width(), 80);
}

TEST_F(LayoutTest, WrappedTextGrowsInHeight) {
    draw([] {
        return div()
            .w(px(120))
            .text_size(px(10))
            .line_height(px(14))
            .child(text("one two three four five six seven eight nine ten").id("para"))
            .into_any();
    });
    Bounds p = b("para");
    EXPECT_FLOAT_EQ(p.width(), 120);
    EXPECT_GT(p.height(), 14);
    // The height must be a whole number of 14 px lines, and more than one of them.
    EXPECT_FLOAT_EQ(std::fmod(p.height(), 14.0f), 0);
}

TEST_F(LayoutTest, TextInheritsAndDefaultsLineHeight) {
    draw([] {
        return div()
            .text_size(px(20))
            .font_bold()
            .child(div().id("inner").text_color(hsla(0.5, 1, 0.5, 1)).child(text("x").id("x")))
            .into_any();
    });
    // The inner element sets just its colour, so the size and weight seen here were inherited from
    // the outer one.
    const TextStyle* ts = win.text_style("inner");
    ASSERT_NE(ts, nullptr);
    EXPECT_FLOAT_EQ(ts->font_size, 20);
    EXPECT_EQ(ts->font_weight, 700);
    EXPECT_FLOAT_EQ(ts->color.h, 0.5f);
    EXPECT_FLOAT_EQ(b("x").height(), 25);  // 1.25 em
}

TEST_F(LayoutTest, WrappingTextBesideAFixedColumn) {
    const std::string para =
        "A paragraph long enough to need several lines when it is squeezed into the space beside a fixed column.";
    draw([para] {
        return div()
            .flex_row()
            .w(px(300))
            .text_size(px(12))
            .child(div().id("fixed").w(px(48)).flex_shrink_0())
            .child(div().id("para-box").flex_1().min_w_0().child(text(para).id("para")))
            .into_any();
    });
    // The text has to be measured at its final width, 300 - 48 = 252, for the box to get the right
    // height.
    expect_bounds(b("para-box"), 48, 0, 252, b("para").height(), "the box grows to the wrapped height");
    EXPECT_FLOAT_EQ(b("para").width(), 252);
    // The default line height is 1.25 · 12 = 15 px, so this asks for at least three lines.
    EXPECT_GE(b("para").height(), 3 * 15.0f);
    EXPECT_FLOAT_EQ(b("fixed").height(), b("para").height());  // stretched to the line
}

TEST_F(LayoutTest, PercentHeightInsideAFlexedItem) {
    draw([] {
        return div()
            .flex_col()
            .h(px(200))
            .child(div().id("top").h(px(50)))
            .child(div().id("rest").flex_1().child(div().id("half").h(percent(50))))
            .into_any();
    });
    // The item has no height of its own; it grows into 200 - 50 = 150. That flexed height then
    // serves as the base for its child's 50%, giving 75.
    expect_bounds(b("rest"), 0, 50, 400, 150, "rest");
    expect_bounds(b("half"), 0, 50, 400, 75, "half of the flexed height");
}

TEST_F(LayoutTest, OverflowingCentredContentSpillsBothWays) {
    draw([] {
        return div()
            .flex_row()
            .justify_center()
            .w(px(100))
            .child(div().id("wide").w(px(160)).flex_shrink_0().h(px(5)))
            .into_any();
    });
    // The free space is negative, 100 - 160 = -60, and centring puts half of it on each side.
    // Without flex_shrink_0 the item could be narrowed to fit instead.
    EXPECT_FLOAT_EQ(b("wide").left(), -30);
}

TEST_F(LayoutTest, AbsolutePercentInsetsAndMaxOnStretch) {
    draw([] {
        return div()
            .relative()
            .w(px(200))
            .h(px(100))
            .child(div().id("abs").absolute().left(percent(25)).top(percent(10)).w(percent(50)).h(px(10)))
            .child(div().flex_col().h(px(20)).child(div().id("capped").max_w(px(120)).h(px(5))))
            .into_any();
    });
    // Horizontal percentages use the 200 px width and vertical ones the 100 px height, giving 50,
    // 10 and 100.
    expect_bounds(b("abs"), 50, 10, 100, 10, "abs");
    // The absolute sibling takes no room in the flow, so this item starts at 0. Stretching would
    // make it 200 wide, but the maximum stops it at 120.
    expect_bounds(b("capped"), 0, 0, 120, 5, "a stretched item keeps its max width");
}

// A custom leaf: a fixed-ratio box that measures itself from the width it
// is given.
class RatioBox : public Element, public Measurer {
public:
    // The leaf keeps a pointer to this element and calls measure through it, so the element must
    // stay alive until layout has finished.
    LayoutId request_layout(FrameCx& cx) override { return cx.layout().add_leaf(style_, this); }
    // Recording the bounds under "ratio" is what lets b find this element, which is not a div with
    // an id.
    void prepaint(FrameCx& cx, const Bounds& bounds) override {
        cx.record("ratio", {bounds, cx.clip(), &style_, nullptr, this, false, {}});
    }
    void paint(FrameCx&) override {}
    Size measure(std::optional<float> known_width, std::optional<float>, AvailableSpace available_width,
                 AvailableSpace) override {
        // A width already fixed by the parent comes first, then a definite amount of available
        // space, and 40 px when there is neither. The height follows from the choice: 180 gives
        // 45, and 40 gives 10.
        float w = known_width ? *known_width : available_width.is_definite() ? available_width.value : 40;
        return {w, w / 4};
    }

private:
    Style style_;
};

TEST_F(LayoutTest, CustomElementMeasuresItself) {
    draw([] { return div().w(px(200)).p(px(10)).child(RatioBox()).into_any(); });
    expect_bounds(b("ratio"), 10, 10, 180, 45, "ratio");
    // A second draw replaces the previous tree. As a row item the box is not offered a definite
    // width, so measure falls back to 40.
    draw([] { return div().flex_row().child(RatioBox()).into_any(); });
    expect_bounds(b("ratio"), 0, 0, 40, 10, "max-content width");
}

TEST_F(LayoutTest, AutoMarginsTakeTheFreeSpace) {
    draw([] {
        return div()
            .flex_col()
            .child(div()
                       .flex_row()
                       .w(px(200))
                       .h(px(40))
                       .justify_center()
                       .child(div().id("left").w(px(20)).h(px(10)))
                       .child(div().id("right").w(px(30)).h(px(10)).ml_auto()))
            .child(div().flex_row().w(px(200)).h(px(40)).child(div().id("centred").w(px(40)).h(px(20)).mx_auto().my_auto()))
            .into_any();
    });
    // The items use 50 of 200 px. The auto margin takes all the remaining 150 before
    // justify_center can share it out, so left stays at 0 and right lands at 20 + 150 = 170.
    expect_bounds(b("left"), 0, 0, 20, 10, "justification gives way to the auto margin");
    expect_bounds(b("right"), 170, 0, 30, 10, "pushed to the end");
    // Horizontally (200 - 40) / 2 = 80. Vertically the second row starts at 40, and (40 - 20) / 2
    // adds 10.
    expect_bounds(b("centred"), 80, 50, 40, 20, "auto margins on both axes centre");
}

TEST_F(LayoutTest, MinContentOfTextIsItsWidestWord) {
    draw([] {
        return div()
            .flex_row()
            .w(px(20))
            .text_size(px(12))
            .child(div().id("box").flex_1().child(text("Supercalifragilistic word").id("t")))
            .into_any();
    });
    // The item cannot shrink below its longest word, so the text is as
    // wide as that word and wraps after it.
    EXPECT_GT(b("box").width(), 20);
    // Two lines of 1.25 · 12 = 15 px each.
    EXPECT_FLOAT_EQ(b("t").height(), 30);
    auto shown = win.text("t");
    ASSERT_TRUE(shown);
    // The shown text joins its lines with a newline, and the space at the break is dropped.
    EXPECT_EQ(*shown, "Supercalifragilistic\nword");
}

TEST_F(LayoutTest, LineClampWithEllipsis) {
    draw([] {
        return div()
            .w(px(90))
            .text_size(px(12))
            .line_clamp(2)
            .text_ellipsis()
            .child(text("one two three four five six seven eight nine ten eleven twelve").id("t"))
            .into_any();
    });
    auto shown = win.text("t");
    ASSERT_TRUE(shown);
    size_t nl = shown->find('\n');
    // nl is used as a start position below, so the test stops here if there is no line break.
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(shown->find('\n', nl + 1), std::string::npos);  // two lines
    EXPECT_EQ(shown->substr(shown->size() - 3), "\xE2\x80\xA6");
    // The height covers the two lines kept, 2 · 15, not the full wrapped text.
    EXPECT_FLOAT_EQ(b("t").height(), 30);
}

// A grid row as the grid frame builds it: a row header with a resize
// strip, a frozen section with a border and an overlay layer, and a
// scrolling section whose cells are shifted left by the scroll offset.
TEST_F(LayoutTest, GridRowShape) {
    draw([] {
        auto cell = [](const char* name, uint64_t i) {
            return div().id(ElementId(name, i)).relative().w(px(80)).flex_shrink_0().h_full().flex_row().items_center().padding_x(rems(0.5)).child("x");
        };
        Div frozen_cells = div();
        frozen_cells.flex_row().h_full();
        Div frozen_overlay = div();
        // Being absolute, the overlay adds nothing to the frozen section's width; its own two 80
        // px children have to reproduce the cell widths for it to line up.
        frozen_overlay.id("frozen-overlay").absolute().top(px(0)).left(px(0)).h_full().flex_row();
        for (uint64_t c = 0; c < 2; ++c) {
            frozen_cells.child(cell("efc", c));
            frozen_overlay.child(div().w(px(80)).flex_shrink_0().h_full());
        }
        Div scrolled_cells = div();
        // The negative margin imitates a scroll offset of 30 px by moving the whole strip of cells
        // left.
        scrolled_cells.id("scrolled-cells").flex_row().h_full().ml(px(-30));
        // Numbering continues after the two frozen cells, so the number in an id is the column's
        // index across both sections.
        for (uint64_t c = 2; c < 8; ++c) scrolled_cells.child(cell("efs", c));
        return div()
            .id("row")
            .relative()
            .h(px(20))
            .w(px(400))
            .flex_row()
            .overflow_hidden()
            .child(div()
                       .id("efr")
                       .relative()
                       .w(px(48))
                       .h_full()
                       .flex_shrink_0()
                       .flex_row()
                       .items_center()
                       .justify_end()
                       .padding_x(rems(0.75))
                       .child("1")
                       .child(div().id("efr-row-resize").absolute().bottom(px(0)).left(px(0)).w(percent(100)).h(px(4))))
            .child(div()
                       .id("frozen")
                       .relative()
                       .flex_shrink_0()
                       .border_r(2)
                       .child(std::move(frozen_cells))
                       .child(std::move(frozen_overlay)))
            .child(div().id("scrolling").flex_1().overflow_hidden().child(
                div().id("scroll-box").relative().h_full().child(std::move(scrolled_cells))))
            .into_any();
    });
    expect_bounds(b("efr"), 0, 0, 48, 20, "row header");
    // The strip is placed against the header's padding box, so it spans all 48 px despite the
    // horizontal padding; its top is 20 - 4 = 16.
    expect_bounds(b("efr-row-resize"), 0, 16, 48, 4, "resize strip");
    // Two cells of 80 px plus the 2 px right border make 162, and the overlay checked below covers
    // the 160 without the border.
    expect_bounds(b("frozen"), 48, 0, 162, 20, "frozen section with its border");
    expect_bounds(b("efc0"), 48, 0, 80, 20, "first frozen cell");
    expect_bounds(b("efc1"), 128, 0, 80, 20, "second frozen cell");
    expect_bounds(b("frozen-overlay"), 48, 0, 160, 20, "overlay over the frozen cells");
    // 48 + 162 = 210, and 400 - 210 = 190 remains. The six cells inside are far wider, so the
    // section depends on its hidden overflow to drop the automatic minimum and stay at 190.
    expect_bounds(b("scrolling"), 210, 0, 190, 20, "scrolling section takes the rest");
    expect_bounds(b("scroll-box"), 210, 0, 190, 20, "scroll box");
    expect_bounds(b("efs2"), 180, 0, 80, 20, "first scrolled cell, 30 px scrolled out");
    // Cell 7 is five cells after cell 2: 180 + 5·80 = 580, which is beyond the row's right edge.
    // Bounds are reported even for cells that are wholly clipped.
    expect_bounds(b("efs7"), 580, 0, 80, 20, "last scrolled cell");
    // The first scrolled cell begins at 180, under the frozen section, and this clip keeps the
    // part left of 210 from showing.
    EXPECT_EQ(win.clip("efs2"), (Bounds{{210, 0}, {190, 20}}));
}

TEST_F(LayoutTest, DuplicateIdsAreReported) {
    draw([] { return div().child(div().id("same")).child(div().id("same")).into_any(); });
    // Two elements sharing an id produce one entry, and the frame is still drawn. The size is
    // asserted first because the next line indexes the list.
    ASSERT_EQ(win.frame().duplicate_ids.size(), 1u);
    EXPECT_EQ(win.frame().duplicate_ids[0], "same");
}

}  // namespace
}  // namespace ui
