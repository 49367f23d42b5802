/*
 * Checks the tables of a StyleSheet, which give equal styles, fonts, fills, borders and number
 * formats one shared 16-bit id each. Ids start at 1 in each table and follow the order of first
 * interning, since 0 is kept for "nothing set". Equality goes by content, so texts built apart
 * still match, while a NaN matches nothing. The tests also cover the limit of 65535 entries and
 * writable_style_sheet, which copies a shared sheet before it is changed.
 */
#include "sheetcore/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace sheetcore {
namespace {

// Makes a new text object on each call, so two calls with the same words test comparison by
// content, not by pointer.
SharedText style_text(const char* s) { return std::make_shared<const std::string>(s); }

TEST(StyleSheet, InternsEqualStylesOnce) {
    StyleSheet sheet;
    Style plain;
    // intern stores even a default Style and gives it id 1; it does not map it to 0.
    EXPECT_EQ(*sheet.intern(plain), 1);
    EXPECT_EQ(*sheet.intern(plain), 1);
    Style bold = plain;
    bold.font = 2;
    EXPECT_EQ(*sheet.intern(bold), 2);

    Style noted = plain;
    noted.comment = style_text("check this");
    EXPECT_EQ(*sheet.intern(noted), 3);
    Style same_note = plain;
    same_note.comment = style_text("check this");  // another text object, same content
    EXPECT_EQ(*sheet.intern(same_note), 3);
    Style other_note = plain;
    other_note.comment = style_text("check that");
    EXPECT_EQ(*sheet.intern(other_note), 4);

    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type and the braced list could not be looped over. Each change touches one field, so
    // a field left out of the comparison would show up as an id that already exists.
    for (auto change : {+[](Style& s) { s.fill = 1; }, +[](Style& s) { s.border = 1; },
                        +[](Style& s) { s.number_format = 1; }, +[](Style& s) { s.align = 2; },
                        +[](Style& s) { s.vertical_align = 1; }, +[](Style& s) { s.wrap_text = true; },
                        +[](Style& s) { s.shrink_to_fit = true; }, +[](Style& s) { s.locked = true; }}) {
        Style s = plain;
        change(s);
        const std::uint16_t id = *sheet.intern(s);
        // A new entry is appended, so its id equals the new list size: 5 for the first change,
        // after the four styles above.
        EXPECT_EQ(id, sheet.styles().size());
        EXPECT_EQ(*sheet.intern(s), id);
    }
    EXPECT_EQ(sheet.style(1)->font, 0);
    // Id 0 and ids past the end both give null, so callers have to check before reading a style.
    EXPECT_EQ(sheet.style(0), nullptr);
    EXPECT_EQ(sheet.style(200), nullptr);
}

TEST(StyleSheet, FontsFillsBorders) {
    StyleSheet sheet;
    Font font;
    font.family = style_text("Inter");
    font.size = 12.0f;
    EXPECT_EQ(*sheet.intern_font(font), 1);
    Font same = font;
    same.family = style_text("Inter");
    EXPECT_EQ(*sheet.intern_font(same), 1);
    Font colored = font;
    colored.color = Rgba{1, 0, 0, 1};
    EXPECT_EQ(*sheet.intern_font(colored), 2);
    EXPECT_EQ(*sheet.intern_font(colored), 2);
    Font no_family = font;
    // A font without a family is its own entry, distinct from one that names a family.
    no_family.family.reset();
    EXPECT_EQ(*sheet.intern_font(no_family), 3);
    Font italic = font;
    italic.italic = true;
    EXPECT_EQ(*sheet.intern_font(italic), 4);
    // NaN never compares equal, so such a font is appended each time.
    Font nan_size = font;
    nan_size.size = std::nanf("");
    EXPECT_EQ(*sheet.intern_font(nan_size), 5);
    EXPECT_EQ(*sheet.intern_font(nan_size), 6);

    // The fill and border tables count on their own, so their ids start at 1 again although six
    // fonts are already stored.
    EXPECT_EQ(*sheet.intern_fill(FillEntry{}), 1);
    EXPECT_EQ(*sheet.intern_fill(FillEntry{}), 1);
    EXPECT_EQ(*sheet.intern_fill(FillEntry{Rgba{0, 0, 1, 1}}), 2);
    EXPECT_EQ(*sheet.intern_fill(FillEntry{Rgba{0, 0, 1, 1}}), 2);

    BorderEntry thin;
    thin.edges[BorderEntry::Top] = BorderLineStyle::Thin;
    EXPECT_EQ(*sheet.intern_border(thin), 1);
    EXPECT_EQ(*sheet.intern_border(thin), 1);
    BorderEntry thick = thin;
    thick.edges[BorderEntry::Top] = BorderLineStyle::Thick;
    EXPECT_EQ(*sheet.intern_border(thick), 2);
    BorderEntry red = thin;
    red.color = Rgba{1, 0, 0, 1};
    EXPECT_EQ(*sheet.intern_border(red), 3);
}

TEST(StyleSheet, NumberFormats) {
    StyleSheet sheet;
    SharedText pct = style_text("0.00%");
    // An explicit "General" takes up an entry of its own, although id 0 and unknown ids read as
    // "General" too.
    EXPECT_EQ(*sheet.intern_number_format(style_text("General")), 1);
    EXPECT_EQ(*sheet.intern_number_format(pct), 2);
    EXPECT_EQ(*sheet.intern_number_format(style_text("0.00%")), 2);
    EXPECT_EQ(sheet.number_format(2).get(), pct.get());  // shared, not copied
    EXPECT_EQ(*sheet.number_format(0), "General");
    EXPECT_EQ(*sheet.number_format(3), "General");
    // A null text counts as "General" and so finds entry 1 instead of adding a third.
    EXPECT_EQ(*sheet.intern_number_format(nullptr), 1);
}

TEST(StyleSheet, RefusesTheId65536) {
    StyleSheet sheet;
    for (int i = 0; i < 65535; ++i) {
        // Text i gets id i + 1, so "65534" takes 65535, the largest value 16 bits can hold.
        ASSERT_EQ(*sheet.intern_number_format(style_text(std::to_string(i).c_str())), i + 1);
    }
    auto full = sheet.intern_number_format(style_text("one more"));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.message(),
              "StyleSheet::intern_number_format: the style sheet already holds 65535 distinct "
              "entries");
    // Known entries are still found.
    EXPECT_EQ(*sheet.intern_number_format(style_text("65534")), 65535);
}

TEST(StyleSheet, CopyOnWrite) {
    SharedStyleSheet mine = std::make_shared<StyleSheet>();
    ASSERT_EQ(*writable_style_sheet(mine).intern(Style{}), 1);
    SharedStyleSheet theirs = mine;  // another holder
    Style s;
    s.locked = true;
    // Two holders share the sheet here, so mine is pointed at a copy before the new style goes in.
    // Changing it in place would also alter what theirs sees.
    EXPECT_EQ(*writable_style_sheet(mine).intern(s), 2);
    EXPECT_NE(mine.get(), theirs.get());
    EXPECT_EQ(theirs->styles().size(), 1u);
    EXPECT_EQ(mine->styles().size(), 2u);
    // Sole holder: changed in place.
    StyleSheet* before = mine.get();
    // The copy made above belongs to mine alone, and the raw pointer in before does not count as a
    // holder, so no second copy is made.
    writable_style_sheet(mine);
    EXPECT_EQ(mine.get(), before);
    // A null pointer is given a new sheet, so callers need not create one first.
    SharedStyleSheet none;
    EXPECT_EQ(*writable_style_sheet(none).intern(Style{}), 1);
}

TEST(StyleSheet, FindsEqualEntriesBuiltApart) {
    StyleSheet sheet;
    // Equal by content, not by the shared text's address; 0.0 and -0.0 alike.
    Font a;
    a.family = style_text("Serif");
    a.size = 0.0f;
    Font b;
    b.family = style_text("Serif");
    b.size = -0.0f;
    EXPECT_EQ(*sheet.intern_font(a), 1);
    // 0.0 and -0.0 compare equal but have different bits, so a lookup that hashed the raw bits
    // would miss this match.
    EXPECT_EQ(*sheet.intern_font(b), 1);
    Font nan;
    nan.size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(*sheet.intern_font(nan), 2);
    EXPECT_EQ(*sheet.intern_font(nan), 3);  // a NaN never matches
    Style with_comment;
    with_comment.comment = style_text("note");
    Style other_comment;
    other_comment.comment = style_text("other");
    Style no_text;
    // This comment is present but holds a null text, which differs from having no comment: it gets
    // id 4, while Style{} has 3.
    no_text.comment = SharedText{};
    EXPECT_EQ(*sheet.intern(with_comment), 1);
    EXPECT_EQ(*sheet.intern(other_comment), 2);
    EXPECT_EQ(*sheet.intern(Style{}), 3);
    EXPECT_EQ(*sheet.intern(no_text), 4);
    Style again;
    again.comment = style_text("note");
    EXPECT_EQ(*sheet.intern(again), 1);
    BorderEntry thin;
    thin.edges[BorderEntry::Top] = BorderLineStyle::Thin;
    BorderEntry thick = thin;
    thick.edges[BorderEntry::Top] = BorderLineStyle::Thick;
    EXPECT_EQ(*sheet.intern_border(thin), 1);
    EXPECT_EQ(*sheet.intern_border(thick), 2);
    EXPECT_EQ(*sheet.intern_border(thin), 1);
}

TEST(StyleSheet, FillsEveryStyleIdAndRefusesOneMore) {
    StyleSheet sheet;
    // Gives a different style for each i used here: 1234 becomes font 234 and number format 1. The
    // value 65535 becomes font 535 with format 65, one past the last stored style, so it is new
    // and must be refused.
    auto style_number = [](int i) {
        Style s;
        s.font = static_cast<std::uint16_t>(i % 1000);
        s.number_format = static_cast<std::uint16_t>(i / 1000);
        return s;
    };
    for (int i = 0; i < 65535; ++i) {
        ASSERT_EQ(*sheet.intern(style_number(i)), i + 1);
    }
    // Every entry is found again under its own id.
    for (int i = 0; i < 65535; i += 97) {
        ASSERT_EQ(*sheet.intern(style_number(i)), i + 1);
    }
    auto full = sheet.intern(style_number(65535));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.message(),
              "StyleSheet::intern: the style sheet already holds 65535 distinct entries");
    // A copy keeps finding the entries.
    StyleSheet copy = sheet;
    // A full sheet still finds what it holds, and so does its copy; 1234 was interned as the
    // 1235th entry.
    EXPECT_EQ(*copy.intern(style_number(1234)), 1235);
    EXPECT_EQ(copy.styles().size(), 65535u);
}

}  // namespace
}  // namespace sheetcore
