// The format bar's colour and border pickers, pressed in an offscreen window
// over a sheet driven through the commit path: the preset grid and hue
// strip, the theme swatches, the resets, the border colour, line style and
// positions, and the border kind glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "configs/config.h"
#include "datatable/tests/typed_sheet.h"
#include "platform/ui/window.h"
#include "ui-components/format_bar/borders.h"
#include "ui-components/format_bar/colors.h"
#include "ui-components/format_bar/format_bar.h"

namespace ui_components {
namespace {

using datatable::testing::at;
using datatable::testing::TypedSheet;
using sheetcore::BorderKind;
using sheetcore::Rgba;
using sheetcore::StyleChange;
using L = sheetcore::BorderLineStyle;
using E = sheetcore::BorderEntry::Edge;

// The wanted colours are written with about three decimals, so an exact comparison would fail on
// rounding. The checks are not fatal, and `what` tells which colour was off.
void expect_near(Rgba got, Rgba want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 0.002f) << what;
    EXPECT_NEAR(got.g, want.g, 0.002f) << what;
    EXPECT_NEAR(got.b, want.b, 0.002f) << what;
    EXPECT_NEAR(got.a, want.a, 0.002f) << what;
}

TEST(SwatchPalette, GreyRampHuesAndTellingValues) {
    // The grid is read as row, then column. Column 0 is a grey ramp from white to black in steps
    // of one seventh: row 4 gives 1 - 4/7 = 3/7. Columns 1 to 7 hold the hues, light at the top
    // and dark at the bottom.
    const SwatchGrid g = swatch_palette();
    struct Case {
        int row, col;
        Rgba want;
    } cases[] = {
        {0, 0, {1, 1, 1, 1}},          {7, 0, {0, 0, 0, 1}},          {4, 0, {3.f / 7, 3.f / 7, 3.f / 7, 1}},
        {0, 1, {0.976f, 0.784f, 0.784f, 1}}, {3, 4, {0.221f, 0.913f, 0.221f, 1}}, {7, 7, {0.19f, 0.03f, 0.27f, 1}},
    };
    for (const Case& c : cases) expect_near(g[c.row][c.col], c.want, std::to_string(c.row) + "," + std::to_string(c.col));
    // Larger than a colour channel can be, so white in row 0 passes the "darker than the row
    // above" check.
    float previous = 2;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) EXPECT_EQ(g[row][col].a, 1.0f);
        // Hue 0°: green and blue equal, red the larger.
        EXPECT_NEAR(g[row][1].g, g[row][1].b, 1e-6);
        EXPECT_GT(g[row][1].r, g[row][1].g);
        EXPECT_LT(g[row][0].r, previous);
        previous = g[row][0].r;
    }
    // In the top row even the weakest channel of each hue stays high, which keeps the whole row
    // pale.
    for (int col = 1; col < 8; ++col)
        EXPECT_GE(std::min({g[0][col].r, g[0][col].g, g[0][col].b}), 0.7835f) << col;
}

TEST(SwatchPalette, HueStripRunsRedToRed) {
    // Each step is ten degrees of hue, so index 6 is 60° (yellow), 12 is green and 24 is blue.
    // Index 35 is 350°, ten degrees short of red again, which leaves blue at 10/60 = 1/6.
    const auto s = hue_strip();
    expect_near(s[0], {1, 0, 0, 1}, "0");
    expect_near(s[6], {1, 1, 0, 1}, "6");
    expect_near(s[12], {0, 1, 0, 1}, "12");
    expect_near(s[24], {0, 0, 1, 1}, "24");
    expect_near(s[35], {1, 0, 1.f / 6, 1}, "35");
}

// The bar around a picker, as the window's root object keeps it.
struct FakeBar {
    TypedSheet sheet;
    // A picker is open from the start, so a test for fill or text colour can call `show` at once.
    // Border tests have to set `Borders` first.
    FormatPopup popup = FormatPopup::FillColor;
    Rgba border_color{0, 0, 0, 1};
    L border_style = L::Thin;
    bool custom_color_open = false;
    // Changes sent by `apply_style` and by `draw_borders` are kept in order, so a test can check
    // what a press sent as well as what the sheet made of it.
    std::vector<StyleChange> sent;

    // The hooks capture `this`, so the bar has to stay at its address while the window may call
    // them. Assigning a new `FakeBar` over the old one keeps that address.
    SharedHooks hooks() {
        auto h = std::make_shared<FormatBarHooks>();
        h->apply_style = [this](ui::App&, const StyleChange& c) {
            sent.push_back(c);
            sheet.table.apply_style_to_selection(c);
        };
        // Closing the picker also closes the custom colour popup inside it, while
        // `close_sub_popup` closes only the inner one. Without this, the inner popup would be open
        // again when the picker is next shown.
        h->close_popup = [this](ui::App&) {
            popup = FormatPopup::Closed;
            custom_color_open = false;
        };
        h->close_sub_popup = [this](ui::App&) { custom_color_open = false; };
        h->set_border_color = [this](ui::App&, Rgba c) { border_color = c; };
        h->set_border_style = [this](ui::App&, L s) { border_style = s; };
        h->set_custom_color_open = [this](ui::App&, bool on) { custom_color_open = on; };
        // The picker passes only which edges to draw. Line style and colour come from the values
        // remembered here, which is why a style chosen earlier affects a later press on a border
        // position.
        h->draw_borders = [this](ui::App&, BorderKind k) {
            StyleChange c = StyleChange::border_with(k, border_style.kind, border_color);
            sent.push_back(c);
            sheet.table.apply_style_to_selection(c);
        };
        return h;
    }
    void select(std::string_view from, std::string_view to) {
        sheet.table.view.selection_anchor = at(from);
        sheet.table.view.cursor = at(to);
    }
    // Null when the sheet has no style sheet yet; `sides` and `fill` build on this and treat null
    // as a plain cell.
    const sheetcore::Style* style(std::string_view a1) const {
        const auto c = at(a1);
        return sheet.table.format.style_sheet ? sheet.table.format.style_sheet->style(
                                                    datatable::effective_style_id(sheet.table.format, c.row, c.col))
                                              : nullptr;
    }
    // The edges come in the order left, right, top, bottom. A cell without a style or a border
    // entry gives four default values, so a cleared cell can be compared with an empty array.
    std::array<L, 4> sides(std::string_view a1) const {
        const sheetcore::Style* s = style(a1);
        const sheetcore::BorderEntry* b = s ? sheet.table.format.style_sheet->border(s->border) : nullptr;
        return b ? b->edges : std::array<L, 4>{};
    }
    // Empty in three cases: no style, no fill entry, or a fill entry without a colour. Tests can
    // thus check a reset without knowing which of them it left.
    std::optional<Rgba> fill(std::string_view a1) const {
        const sheetcore::Style* s = style(a1);
        const sheetcore::FillEntry* f = s ? sheet.table.format.style_sheet->fill(s->fill) : nullptr;
        return f ? f->color : std::nullopt;
    }
};

class PickerWindow : public ::testing::Test {
protected:
    void SetUp() override { ui::ensure_platform(); }
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {900, 900}};
    FakeBar bar;
    configs::ResolvedTheme theme = configs::default_resolved_theme();

    // The picker in a wrapper at (300, 100), redrawn from the bar's state.
    void show(ColorPickerTarget target) {
        // The root reads `bar` and `theme` again on each draw. A hook that closes the popup
        // therefore takes the picker away at the next draw, and a changed theme shows without a
        // new root.
        win.set_root([this, target](ui::Window&, ui::App&) {
            ui::Div wrap = ui::div();
            // The first child is a 24 px square that stands in for the bar's button; the picker is
            // placed relative to this wrapper.
            wrap.id("wrap").relative().flex_col().w(ui::px(24)).child(ui::div().h(ui::px(24)).w(ui::px(24)));
            if (target == ColorPickerTarget::Border) {
                // The border picker needs exactly `Borders`. A colour picker is drawn for a popup
                // value other than `Closed`, so its target may differ from the popup the bar
                // starts with.
                if (bar.popup == FormatPopup::Borders)
                    wrap.child(render_border_picker(bar.hooks(), bar.border_color, bar.border_style,
                                                    bar.custom_color_open, theme));
            } else if (bar.popup != FormatPopup::Closed) {
                wrap.child(render_color_picker(color_picker_id(target), target, bar.hooks(), theme));
            }
            return ui::div().id("root").size_full().pl(ui::px(300)).pt(ui::px(100)).child(std::move(wrap)).into_any();
        });
        win.draw();
    }
    // The item must have been drawn already. If it is missing, the fatal check leaves only this
    // helper and the test goes on. The draw after the click brings the bounds up to date.
    void press(const std::string& id) {
        auto b = win.bounds(id);
        ASSERT_TRUE(b) << id;
        win.simulate_click({b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2});
        win.draw();
    }
};

TEST_F(PickerWindow, FillPickerPlacesItsItemsAndAppliesTheGridColourThenCloses) {
    bar.select("B2", "C3");
    show(ColorPickerTarget::Fill);
    auto box = win.bounds("fcp");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size.width, 190);
    // The 190 px box is centred under the 24 px trigger: 24 / 2 - 190 / 2 = -83 from the trigger's
    // left edge.
    EXPECT_EQ(box->origin.x, 300 - 83);
    EXPECT_EQ(box->origin.y, 124) << "directly below the 24 px trigger";
    auto cell = win.bounds("fcp-0");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->size.width, 20);
    // The item ids fall into blocks: 0 to 63 for the grid, up to 1035 for the hue strip, 2000 for
    // the reset, and up to 3007 for the theme swatches.
    EXPECT_TRUE(win.bounds("fcp-63") && win.bounds("fcp-1035") && win.bounds("fcp-2000") && win.bounds("fcp-3007"));
    EXPECT_EQ(win.text("fcp-2000"), "Reset fill color");

    // Grid ids count along the rows, eight to a row: 7 * 8 + 0 = 56, the black end of the grey
    // ramp.
    press("fcp-56");  // row 7, column 0
    ASSERT_EQ(bar.sent.size(), 1u);
    EXPECT_EQ(bar.sent[0].kind, StyleChange::Kind::FillColor);
    EXPECT_EQ(bar.fill("B2"), (Rgba{0, 0, 0, 1}));
    // The opposite corner of the selection is checked too, as the colour goes to the whole range
    // and not just to the anchor cell.
    EXPECT_EQ(bar.fill("C3"), (Rgba{0, 0, 0, 1}));
    EXPECT_EQ(bar.popup, FormatPopup::Closed);
    EXPECT_FALSE(win.bounds("fcp"));
}

TEST_F(PickerWindow, ResetsSendNoColourAndATranslucentThemeSwatchKeepsItsAlpha) {
    // Set before `show`, because the swatches are built from the theme while drawing. The alpha of
    // 0.3 would be lost if the colour were reduced to its three channels on the way.
    theme.selection_bg = ui::Hsla{0.6f, 0.8f, 0.5f, 0.3f};
    bar.select("B2", "B2");
    show(ColorPickerTarget::Fill);
    press("fcp-3006");  // "Selection"
    ASSERT_EQ(bar.sent.size(), 1u);
    ASSERT_TRUE(bar.sent[0].color);
    EXPECT_NEAR(bar.sent[0].color->a, 0.3f, 1e-6);
    expect_near(*bar.sent[0].color, hsla_to_rgba(theme.selection_bg), "selection swatch");
    EXPECT_TRUE(bar.fill("B2"));

    // The press above closed the picker, so it is opened again by hand; otherwise `show` would
    // draw only the trigger.
    bar.popup = FormatPopup::FillColor;
    show(ColorPickerTarget::Fill);
    press("fcp-2000");
    ASSERT_EQ(bar.sent.size(), 2u);
    // A reset is still sent as a change of the same kind, but with no colour in it. For a fill,
    // that takes the cell's own colour away instead of painting it white.
    EXPECT_FALSE(bar.sent[1].color);
    EXPECT_FALSE(bar.fill("B2")) << "the reset removes the cell's own fill";

    bar.popup = FormatPopup::TextColor;
    show(ColorPickerTarget::Text);
    EXPECT_EQ(win.text("tcp-2000"), "Reset text color");
    press("tcp-2000");
    ASSERT_EQ(bar.sent.size(), 3u);
    EXPECT_EQ(bar.sent[2].kind, StyleChange::Kind::FontColor);
    EXPECT_FALSE(bar.sent[2].color);
}

// A reset's label is drawn in the muted text colour and in the primary one
// while the pointer is over it.
TEST_F(PickerWindow, TheResetLabelLightsUpUnderThePointer) {
    bar.popup = FormatPopup::FillColor;
    show(ColorPickerTarget::Fill);
    const ui::Bounds b = *win.bounds("fcp-2000");
    // Whether the label's ink is `c`: of the reset's pixels, the one farthest
    // from the colour most of them have is within 24 of it in each channel
    // (glyph edges blend the ink into the background).
    const auto ink_is = [&](ui::Hsla c) {
        // Counts how often each pixel colour occurs within the reset's bounds; both steps below
        // work from these counts.
        std::map<uint32_t, int> counts;
        for (int y = static_cast<int>(b.origin.y); y < static_cast<int>(b.bottom()); ++y)
            for (int x = static_cast<int>(b.origin.x); x < static_cast<int>(b.right()); ++x)
                ++counts[win.image().pixel(x, y)];
        // A pixel packs its channels from the top byte down, so shifts of 24, 16 and 8 give red,
        // green and blue. The lowest byte is left out of the comparison.
        const auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
        uint32_t background = 0, ink = 0;
        int most = 0, far = -1;
        // The label covers only a small part of its box, so the colour with the most pixels is
        // taken as the background.
        for (const auto& [p, n] : counts)
            if (n > most) most = n, background = p;
        // The ink is the colour with the largest squared distance from the background. Over white,
        // a black pixel scores 3 * 255² = 195075 and a grey edge pixel of 128 only 3 * 127² =
        // 48387, so blended edges lose to the full ink.
        for (const auto& [p, n] : counts) {
            int d = 0;
            for (int shift : {24, 16, 8}) d += (channel(p, shift) - channel(background, shift)) * (channel(p, shift) - channel(background, shift));
            if (d > far) far = d, ink = p;
        }
        const uint32_t want = c.to_rgba().to_u32();
        for (int shift : {24, 16, 8})
            if (std::abs(channel(ink, shift) - channel(want, shift)) > 24) return false;
        return true;
    };
    EXPECT_TRUE(ink_is(theme.text_muted)) << "at rest";
    win.simulate_mouse_move({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    // The pointer move alone does not change the image that `ink_is` reads; the label has to be
    // drawn again first.
    win.draw();
    EXPECT_TRUE(ink_is(theme.text_primary)) << "under the pointer";
    // Thirty pixels above the reset is outside its bounds, so the label must go back to its
    // resting colour.
    win.simulate_mouse_move({b.origin.x + b.size.width / 2, b.origin.y - 30});
    win.draw();
    EXPECT_TRUE(ink_is(theme.text_muted)) << "left";
}

TEST_F(PickerWindow, APressOutsideClosesThePicker) {
    show(ColorPickerTarget::Text);
    // Far from the picker, which starts near (217, 124), so the click lands on nothing the picker
    // owns. It must close the picker and send no change.
    win.simulate_click({850, 850});
    win.draw();
    EXPECT_EQ(bar.popup, FormatPopup::Closed);
    EXPECT_TRUE(bar.sent.empty());
}

TEST_F(PickerWindow, BordersFromTheStartValuesThenThickOuterThenDashedRestyles) {
    bar.popup = FormatPopup::Borders;
    bar.select("B2", "C3");
    show(ColorPickerTarget::Border);
    ASSERT_TRUE(win.bounds("border-picker"));
    EXPECT_EQ(win.bounds("border-picker")->size.width, 210);
    EXPECT_EQ(win.text("border-item-0"), "All Borders");
    press("border-item-0");
    EXPECT_EQ(bar.popup, FormatPopup::Closed);
    // With all borders, each cell of the two-by-two range has its four sides set, the inner ones
    // included. Thin and black are the values the bar starts with, as nothing was chosen before.
    for (const char* c : {"B2", "C2", "B3", "C3"}) EXPECT_EQ(bar.sides(c), (std::array<L, 4>{L::Thin, L::Thin, L::Thin, L::Thin})) << c;
    const sheetcore::Style* s = bar.style("B2");
    EXPECT_EQ(bar.sheet.table.format.style_sheet->border(s->border)->color, (Rgba{0, 0, 0, 1}));

    // Clear, then Thick and Outer Borders.
    bar.popup = FormatPopup::Borders;
    show(ColorPickerTarget::Border);
    // The cells start the next step without edges, so the thick lines checked below come from the
    // outer borders alone.
    press("border-clear");
    for (const char* c : {"B2", "C3"}) EXPECT_EQ(bar.sides(c), (std::array<L, 4>{})) << c;
    bar.popup = FormatPopup::Borders;
    show(ColorPickerTarget::Border);
    press("bt-opt-2");
    EXPECT_EQ(bar.border_style, L::Thick);
    EXPECT_EQ(bar.popup, FormatPopup::Borders) << "a line style keeps the picker open";
    press("border-item-1");
    // Edges: left, right, top, bottom.
    EXPECT_EQ(bar.sides("B2"), (std::array<L, 4>{L::Thick, L::None, L::Thick, L::None}));
    EXPECT_EQ(bar.sides("C3"), (std::array<L, 4>{L::None, L::Thick, L::None, L::Thick}));

    bar.popup = FormatPopup::Borders;
    show(ColorPickerTarget::Border);
    // Choosing a line style also restyles the edges that the selected cells already have. The
    // thick ones turn dashed, while sides without a line stay empty.
    press("bt-opt-3");
    EXPECT_EQ(bar.sides("B2"), (std::array<L, 4>{L::Dashed, L::None, L::Dashed, L::None})) << "no edge is added";
    EXPECT_EQ(bar.sides("C3"), (std::array<L, 4>{L::None, L::Dashed, L::None, L::Dashed}));
}

TEST_F(PickerWindow, TopAndBottomEqualsHorizontalLinesAndLeftRightVerticalLines) {
    struct Case {
        int a, b;
    } cases[] = {{7, 9}, {8, 10}};
    for (const Case& c : cases) {
        std::array<std::array<L, 4>, 2> got{};
        int n = 0;
        for (int item : {c.a, c.b}) {
            // A new bar and sheet for each item, so the second item's borders are not drawn over
            // those of the first. The bar's address stays the same, so the hooks still reach it.
            bar = FakeBar{};
            bar.popup = FormatPopup::Borders;
            bar.select("B2", "C3");
            show(ColorPickerTarget::Border);
            press("border-item-" + std::to_string(item));
            // Only C3, the bottom-right cell, is compared between the two items of a pair.
            got[n++] = bar.sides("C3");
        }
        EXPECT_EQ(got[0], got[1]) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(kBorderKinds[7].label, std::string("Top & Bottom"));
    EXPECT_EQ(kBorderKinds[9].label, std::string("Horizontal Lines"));
}

TEST_F(PickerWindow, ThemeSwatchOutlineFollowsTheBorderColourWithinAHundredth) {
    bar.popup = FormatPopup::Borders;
    const Rgba text = theme_swatches(theme)[0].color;
    // Red and green are each off by 0.009, within the hundredth, and the alpha is 0.2. The first
    // swatch still gets the accent outline, so alpha plays no part in the match.
    bar.border_color = Rgba{text.r + 0.009f, text.g - 0.009f, text.b, 0.2f};
    show(ColorPickerTarget::Border);
    EXPECT_EQ(win.style("bc-theme-0")->border_color, theme.accent);
    EXPECT_EQ(win.style("bc-theme-1")->border_color, theme.border_subtle);
    // One channel off by 0.011 is enough to lose the outline, even though the other two are equal.
    bar.border_color = Rgba{text.r + 0.011f, text.g, text.b, 1};
    show(ColorPickerTarget::Border);
    EXPECT_EQ(win.style("bc-theme-0")->border_color, theme.border_subtle);

    // A theme swatch applies, remembers and closes.
    bar.select("B2", "B2");
    press("bc-theme-2");
    // Only the last change is looked at. The press sends a border colour to the cells and also
    // stores it in the bar, so borders drawn later use it.
    EXPECT_EQ(bar.sent.back().kind, StyleChange::Kind::BorderColor);
    expect_near(bar.border_color, theme_swatches(theme)[2].color, "accent swatch");
    EXPECT_EQ(bar.popup, FormatPopup::Closed);
}

TEST_F(PickerWindow, CustomColourSubPopupResetsToBlackAndClosesOnlyItself) {
    bar.popup = FormatPopup::Borders;
    bar.border_color = Rgba{1, 0, 0, 1};
    bar.select("B2", "B2");
    show(ColorPickerTarget::Border);
    EXPECT_FALSE(win.bounds("bcp"));
    press("bc-open");
    EXPECT_TRUE(bar.custom_color_open);
    ASSERT_TRUE(win.bounds("bcp"));
    EXPECT_EQ(win.text("bcp-2000"), "Reset border color");
    press("bcp-2000");
    // The border reset differs from the fill and text ones: it sends black as a real colour, and
    // the bar remembers it in place of the red set above.
    EXPECT_EQ(bar.border_color, (Rgba{0, 0, 0, 1}));
    ASSERT_EQ(bar.sent.size(), 1u);
    EXPECT_EQ(bar.sent[0].kind, StyleChange::Kind::BorderColor);
    EXPECT_EQ(bar.sent[0].color, (Rgba{0, 0, 0, 1}));
    EXPECT_FALSE(bar.custom_color_open);
    EXPECT_EQ(bar.popup, FormatPopup::Borders) << "the border picker stays open";

    // A press outside "bcp" but inside the picker hides only the sub-popup.
    press("bc-open");
    ASSERT_TRUE(win.bounds("bcp"));
    // The border item lies inside the picker but outside the custom colour popup. Only the inner
    // popup's flag is checked here.
    press("border-item-0");
    EXPECT_FALSE(bar.custom_color_open);
}

TEST(BorderKindGlyph, LinesPerKind) {
    using G = GlyphLine;
    // One-letter names for strong, faint and absent lines, so that each row of the table reads as
    // a picture of its glyph.
    constexpr G S = G::Strong, F = G::Faint, A = G::Absent;
    struct Case {
        BorderKind kind;
        // The first two entries are the top and bottom lines, the next two the other sides, and
        // the last two the inner lines. Outer lines that a kind does not set are still drawn
        // faint, so `None` shows a faint box, while unset inner lines are left out.
        std::array<G, 6> lines;
    } cases[] = {
        {BorderKind::All, {S, S, S, S, S, S}},
        {BorderKind::None, {F, F, F, F, A, A}},
        {BorderKind::Top, {S, F, F, F, A, A}},
        {BorderKind::ThickBottom, {F, S, F, F, A, A}},
        {BorderKind::Inner, {F, F, F, F, S, S}},
        {BorderKind::TopBottom, {S, S, F, F, A, A}},
    };
    for (const Case& c : cases) EXPECT_EQ(border_glyph_lines(c.kind), c.lines) << static_cast<int>(c.kind);
    // Line thickness is not part of the glyph's lines: both kinds give the same six values.
    EXPECT_EQ(border_glyph_lines(BorderKind::ThickBottom), border_glyph_lines(BorderKind::Bottom));
}

TEST_F(PickerWindow, GlyphPixelsShowStrongLinesAndFaintCornersOfTop) {
    // Black and pure red, so that one pixel tells a strong line from a faint one on the white
    // ground.
    const ui::Hsla strong = ui::hsla(0, 0, 0, 1), faint = ui::hsla(0, 1, 0.5f, 1);
    win.set_root([&](ui::Window&, ui::App&) {
        return ui::div()
            .size_full()
            .bg(ui::white())
            .flex_row()
            .child(ui::div().w(ui::px(6)).h(ui::px(12)).child(ui::div()))  // squeezes nothing
            .child(border_kind_glyph(BorderKind::Top, strong, faint))
            .child(ui::div().w(ui::px(8)))
            .child(border_kind_glyph(BorderKind::All, strong, faint))
            .into_any();
    });
    // The glyphs are 12 px wide. A 6 px spacer puts the first at x 6, and the 8 px gap puts the
    // second at 6 + 12 + 8 = 26.
    const ui::Image& img = win.draw();
    auto px = [&](int x, int y) { return img.pixel(x, y); };
    // Top glyph at x 6..17: the top line strong in its middle, faint at its ends.
    EXPECT_EQ(px(11, 0), ui::rgb(0x000000).to_u32());
    // The faint left and right lines run through the corners and win over the strong top line
    // there, so both its end pixels are red.
    EXPECT_EQ(px(6, 0), (ui::Rgba{1, 0, 0, 1}.to_u32()));
    EXPECT_EQ(px(17, 0), (ui::Rgba{1, 0, 0, 1}.to_u32()));
    // All glyph at x 26..37: the middle cross strong.
    EXPECT_EQ(px(31, 8), ui::rgb(0x000000).to_u32());
    // Eight pixels in and five down from the glyph's corner lies on the horizontal bar of the
    // cross; the check before it, five in and eight down, lies on the vertical one.
    EXPECT_EQ(px(34, 5), ui::rgb(0x000000).to_u32());
    // Two pixels in and three down lies between the outline and the cross, so the white background
    // must show through.
    EXPECT_EQ(px(28, 3), ui::rgb(0xffffff).to_u32());
}

}  // namespace
}  // namespace ui_components
