/*
 * Checks that apply_style_change takes a style id and one change and returns the id of the
 * resulting style, adding records to the sheet only where they are needed. Id 0 stands for the
 * default style and has no stored entry, so a change that ends at the default must return 0
 * instead of a new id. Most checks therefore apply a change, read the result through the sheet's
 * style, font, fill or border lookups, and then undo it to see whether 0 comes back. The last test
 * fills the sheet to its limit to see the refusal.
 */
#include "sheetcore/style_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace sheetcore {
namespace {

using K = StyleChange::Kind;

SharedText text(const char* s) { return std::make_shared<const std::string>(s); }

// A failed change is reported here with its message and then yields 0. The check is EXPECT_TRUE
// because ASSERT_TRUE returns without a value and can't be used in a function that returns one.
// Since 0 is also a valid result, tests expecting 0 rely on this check to tell the two apart.
std::uint16_t apply(StyleSheet& sheet, std::uint16_t id, const StyleChange& change) {
    auto r = apply_style_change(sheet, id, change);
    EXPECT_TRUE(r) << (r ? "" : r.message());
    return r ? *r : 0;
}

// Id 0 has no Style entry, so the lookup gives null and format id 0 is used instead, which reads
// as "General".
std::string code_of(const StyleSheet& sheet, std::uint16_t id) {
    const Style* s = sheet.style(id);
    return *sheet.number_format(s ? s->number_format : 0);
}

TEST(ApplyStyleChange, FlagsOnAndOffReturnToTheDefault) {
    StyleSheet sheet;
    // One sheet serves the whole loop, so the styles stored for earlier flags are still there when
    // a later flag is switched off; the result must be 0 all the same.
    for (K kind : {K::Bold, K::Italic, K::Underline, K::Strikethrough, K::WrapText,
                   K::ShrinkToFit, K::Locked}) {
        const std::uint16_t on = apply(sheet, 0, StyleChange::with_flag(kind, true));
        ASSERT_NE(on, 0) << static_cast<int>(kind);
        EXPECT_EQ(apply(sheet, on, StyleChange::with_flag(kind, false)), 0)
            << static_cast<int>(kind);
        // The same result twice is the same id.
        EXPECT_EQ(apply(sheet, 0, StyleChange::with_flag(kind, true)), on);
    }
    // Bold on an italic style keeps the italic.
    const std::uint16_t italic = apply(sheet, 0, StyleChange::with_flag(K::Italic, true));
    // Fonts are separate records, so a bold change has to start from the font the style already
    // has. Building it from the default font would lose the italic. The size of 12 comes from the
    // default font, as neither change set one.
    const std::uint16_t both = apply(sheet, italic, StyleChange::with_flag(K::Bold, true));
    const Font* f = sheet.font(sheet.style(both)->font);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->bold);
    EXPECT_TRUE(f->italic);
    EXPECT_EQ(f->size, 12.0f);
}

TEST(ApplyStyleChange, FontSizeTwelveAloneStoresNoFontRecord) {
    StyleSheet sheet;
    // Size 12 is what the default font already has, so the change must leave both the style list
    // and the font list untouched. Storing a record would give a second id for a style that looks
    // the same as 0.
    EXPECT_EQ(apply(sheet, 0, StyleChange::font_size(12.0f)), 0);
    EXPECT_TRUE(sheet.fonts().empty());
    const std::uint16_t big = apply(sheet, 0, StyleChange::font_size(14.0f));
    ASSERT_NE(big, 0);
    EXPECT_EQ(sheet.font(sheet.style(big)->font)->size, 14.0f);
    // Going back from 14 to 12 drops the style's font reference and ends at 0, although the 14
    // point record was added to the sheet.
    EXPECT_EQ(apply(sheet, big, StyleChange::font_size(12.0f)), 0);
    // A NaN size counts as not 12.
    EXPECT_NE(apply(sheet, 0, StyleChange::font_size(std::numeric_limits<float>::quiet_NaN())),
              0);
    EXPECT_EQ(default_style_font().size, 12.0f);
}

TEST(ApplyStyleChange, NumberFormats) {
    struct Case {
        const char* start;  // nullptr: the default style
        StyleChange change;
        const char* code;
    };
    // ColorNumbers works as a toggle. In these rows a code whose first section is [Green] loses
    // its colours, and the others gain green for the first section and red for the second. A
    // single section such as "0.0" gets a second one made from it with a minus sign, a third
    // section is left alone, and "[Red]0;[Green]0" has its colours replaced, not removed.
    // Switching Currency off gives "General" even when the code was a plain "0.00".
    const Case cases[] = {
        {nullptr, StyleChange::with_flag(K::Currency, true), "$#,##0.00"},
        {"0.00", StyleChange::with_flag(K::Currency, false), "General"},
        {nullptr, StyleChange::plain(K::MoreDecimals), "0.0"},
        {"0.00", StyleChange::plain(K::MoreDecimals), "0.000"},
        {"0.00", StyleChange::plain(K::FewerDecimals), "0.0"},
        {nullptr, StyleChange::plain(K::ColorNumbers), "[Green]#,##0.00;[Red]-#,##0.00"},
        {"[Green]#,##0.00;[Red]-#,##0.00", StyleChange::plain(K::ColorNumbers),
         "#,##0.00;-#,##0.00"},
        {"0.0", StyleChange::plain(K::ColorNumbers), "[Green]0.0;[Red]-0.0"},
        {"0;(0);\"zero\"", StyleChange::plain(K::ColorNumbers), "[Green]0;[Red](0);\"zero\""},
        {"[Green]0", StyleChange::plain(K::ColorNumbers), "0"},
        {"[Red]0;[Green]0", StyleChange::plain(K::ColorNumbers), "[Green]0;[Red]0"},
        {"0%", StyleChange::with_text(K::NumberFormat, text("General")), "General"},
        {nullptr, StyleChange::with_text(K::NumberFormat, text("0%")), "0%"},
    };
    for (const Case& c : cases) {
        StyleSheet sheet;
        std::uint16_t id = 0;
        // The starting code is set through the same function, so each row applies up to two
        // changes to a fresh sheet.
        if (c.start) id = apply(sheet, 0, StyleChange::with_text(K::NumberFormat, text(c.start)));
        const std::uint16_t out = apply(sheet, id, c.change);
        EXPECT_EQ(code_of(sheet, out), c.code) << (c.start ? c.start : "(default)");
        // "General" is the absent format: no format id, and alone the default style.
        if (std::string(c.code) == "General") {
            EXPECT_EQ(out, 0);
        }
    }
}

// The edge names in E serve as plain indexes into the edges array, so the order left, right, top,
// bottom is part of what is checked here.
TEST(ApplyStyleChange, Borders) {
    using E = BorderEntry::Edge;
    using L = BorderLineStyle;
    const Rgba red{1.0f, 0.0f, 0.0f, 1.0f};
    struct Case {
        StyleChange change;
        std::array<L, 4> edges;  // left, right, top, bottom
    };
    const L t = L::Thin, m = L::Medium, n = L::None;
    // The number given to border_with picks the line style, and 2 is Medium. All and Outer give
    // the same four sides, and HorizontalLines means the top and bottom of the cell.
    const Case cases[] = {
        {StyleChange::border_preset(BorderKind::All), {t, t, t, t}},
        {StyleChange::border_preset(BorderKind::Outer), {t, t, t, t}},
        {StyleChange::border_preset(BorderKind::Bottom), {n, n, n, t}},
        {StyleChange::border_preset(BorderKind::ThickBottom), {n, n, n, L::Thick}},
        {StyleChange::border_with(BorderKind::Top, 2, red), {n, n, m, n}},
        {StyleChange::border_with(BorderKind::LeftRight, 2, red), {m, m, n, n}},
        {StyleChange::border_with(BorderKind::HorizontalLines, 2, red), {n, n, m, m}},
        {StyleChange::border_with(BorderKind::Right, 2, red), {n, m, n, n}},
    };
    for (const Case& c : cases) {
        StyleSheet sheet;
        const std::uint16_t id = apply(sheet, 0, c.change);
        const BorderEntry* b = sheet.border(sheet.style(id)->border);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->edges, c.edges) << static_cast<int>(c.change.border);
        // Changes made by border_with have the kind Border and carry their own colour; the presets
        // draw in opaque black.
        const Rgba want = c.change.kind == K::Border ? red : Rgba{0, 0, 0, 1};
        EXPECT_EQ(b->color, want);
    }
    // None and Inner clear every side and keep the colour; with the black
    // colour the style has no border at all.
    StyleSheet sheet;
    // The red colour alone makes the border differ from the default, so the record survives with
    // no side drawn. The same steps in black leave nothing to store, and the style falls back to
    // 0.
    const std::uint16_t all = apply(sheet, 0, StyleChange::border_with(BorderKind::All, 1, red));
    const std::uint16_t none = apply(sheet, all, StyleChange::border_preset(BorderKind::None));
    const BorderEntry* kept = sheet.border(sheet.style(none)->border);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->color, red);
    EXPECT_EQ(kept->edges, (std::array<L, 4>{n, n, n, n}));
    const std::uint16_t black = apply(sheet, 0, StyleChange::border_preset(BorderKind::All));
    EXPECT_EQ(apply(sheet, black, StyleChange::border_preset(BorderKind::Inner)), 0);
    // The line style changes drawn sides only.
    const std::uint16_t bottom = apply(sheet, 0, StyleChange::border_preset(BorderKind::Bottom));
    // Byte 4 is Dashed. Only the bottom side is drawn, so the top must stay None instead of
    // gaining a dashed line.
    const std::uint16_t dashed =
        apply(sheet, bottom, StyleChange::with_byte(K::BorderLineStyle, 4));
    const BorderEntry* d = sheet.border(sheet.style(dashed)->border);
    EXPECT_EQ(d->edges[E::Bottom], L::Dashed);
    EXPECT_EQ(d->edges[E::Top], L::None);
}

TEST(ApplyStyleChange, ColoursCommentsAndAlignment) {
    StyleSheet sheet;
    const Rgba blue{0.0f, 0.0f, 1.0f, 1.0f};
    // For colours and comments, an empty optional removes the setting, and the style then equals
    // the default again.
    const std::uint16_t filled = apply(sheet, 0, StyleChange::with_color(K::FillColor, blue));
    EXPECT_EQ(sheet.fill(sheet.style(filled)->fill)->color, blue);
    EXPECT_EQ(apply(sheet, filled, StyleChange::with_color(K::FillColor, std::nullopt)), 0);
    const std::uint16_t ink = apply(sheet, 0, StyleChange::with_color(K::FontColor, blue));
    EXPECT_EQ(sheet.font(sheet.style(ink)->font)->color, blue);
    EXPECT_EQ(apply(sheet, ink, StyleChange::with_color(K::FontColor, std::nullopt)), 0);
    const std::uint16_t noted = apply(sheet, 0, StyleChange::with_text(K::Comment, text("n")));
    // The comment is an optional holding a shared text, hence the two dereferences: one for the
    // optional, one for the pointer.
    EXPECT_EQ(**sheet.style(noted)->comment, "n");
    EXPECT_EQ(apply(sheet, noted, StyleChange::with_text(K::Comment, std::nullopt)), 0);
    const std::uint16_t centred = apply(sheet, 0, StyleChange::with_byte(K::HorizontalAlign, 2));
    EXPECT_EQ(sheet.style(centred)->align, 2);
    EXPECT_EQ(apply(sheet, centred, StyleChange::with_byte(K::HorizontalAlign, 0)), 0);
    // An id beyond the list is the default style.
    EXPECT_EQ(apply(sheet, 999, StyleChange::with_flag(K::Bold, false)), 0);
}

TEST(ApplyStyleChange, RefusesAStylePastTheLimit) {
    StyleSheet sheet;
    // Fills ids 1 to 65535 with styles that all differ: i = 1234 gives font 234 and number format
    // 2. The + 1 keeps i = 0 from equalling the default style. None of them is locked, so the
    // locked style below is new and has no id left to take.
    for (int i = 0; i < 65535; ++i) {
        Style s;
        s.font = static_cast<std::uint16_t>(i % 1000);
        s.number_format = static_cast<std::uint16_t>(i / 1000 + 1);
        ASSERT_TRUE(sheet.intern(s));
    }
    auto refused = apply_style_change(sheet, 0, StyleChange::with_flag(K::Locked, true));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(),
              "StyleSheet::intern: the style sheet already holds 65535 distinct entries");
    // The refused change must not leave a partial entry behind.
    EXPECT_EQ(sheet.styles().size(), 65535u);
    // A change that ends at the default style still works.
    EXPECT_EQ(*apply_style_change(sheet, 0, StyleChange::with_flag(K::Bold, false)), 0);
}

}  // namespace
}  // namespace sheetcore
