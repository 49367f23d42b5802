// Cell styles by cell, column and row; number-or-date texts; number-format
// display with section colours; border widths and colours.
#include "datatable/render/cell_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace datatable::render {
namespace {

// Builds a SheetFormat step by step: style() interns a style and returns its id, and cell(),
// column() and row() enter that id in the matching map. An id means nothing until one of those
// three has placed it.
struct StyledSheet {
    SheetFormat format;
    sheetcore::StyleSheet& sheet() { return sheetcore::writable_style_sheet(format.style_sheet); }
    // Dereferences intern()'s result unchecked, so a test must only pass styles that the sheet can
    // take.
    uint16_t style(const sheetcore::Style& s) { return *sheet().intern(s); }
    void cell(uint64_t r, uint64_t c, uint16_t id) {
        // The map is copied, changed and swapped in rather than edited in place, so another holder
        // of the old pointer keeps seeing its old entries. A fresh SheetFormat must already hold a
        // map here, since the pointer is dereferenced.
        auto m = std::make_shared<CellStyleMap>(*format.cell_styles);
        (*m)[Cell{r, c}] = id;
        format.cell_styles = std::move(m);
    }
    void column(uint64_t c, uint16_t id) {
        auto m = std::make_shared<AxisStyleMap>(*format.col_styles);
        (*m)[c] = id;
        format.col_styles = std::move(m);
    }
    void row(uint64_t r, uint16_t id) {
        auto m = std::make_shared<AxisStyleMap>(*format.row_styles);
        (*m)[r] = id;
        format.row_styles = std::move(m);
    }
};

TEST(CellTextStyle, CellThenColumnThenRowAndIdZeroShadows) {
    StyledSheet s;
    sheetcore::Font big;
    big.size = 18;  // stored as points, used as pixels
    big.bold = true;
    big.color = sheetcore::Rgba{1, 0, 0, 1};
    sheetcore::Style col_style;
    col_style.font = *s.sheet().intern_font(big);
    col_style.align = 3;
    sheetcore::Style row_style;
    row_style.align = 2;
    row_style.wrap_text = true;
    // Column 1 and row 4 cross at (4, 1), the cell that shows which of the two wins.
    s.column(1, s.style(col_style));
    s.row(4, s.style(row_style));
    s.cell(4, 2, 0);  // an entry of id 0: the defaults, nothing else consulted
    s.cell(5, 1, 99);  // an id past the list: the defaults too

    const CellTextStyle none = resolve_cell_text_style(0, 0, s.format);
    EXPECT_FALSE(none.styled);
    EXPECT_EQ(none.font_size, 12.0f);
    EXPECT_FALSE(none.font_color || none.fill_color || none.font_family);
    EXPECT_EQ(none.border, CellBorder{});
    EXPECT_EQ(none.align, 0);
    EXPECT_EQ(none.vertical_align, 0);
    EXPECT_FALSE(none.wrap_text);

    const CellTextStyle by_col = resolve_cell_text_style(4, 1, s.format);  // column before row
    EXPECT_EQ(by_col.align, 3);
    EXPECT_EQ(by_col.font_size, 18.0f);
    EXPECT_TRUE(by_col.bold);
    ASSERT_TRUE(by_col.font_color);
    EXPECT_EQ(by_col.font_color->r, 1.0f);

    // Column 3 has no entry, so the lookup gets as far as row 4. That style names no font, which
    // leaves the size at 12.
    const CellTextStyle by_row = resolve_cell_text_style(4, 3, s.format);
    EXPECT_EQ(by_row.align, 2);
    EXPECT_TRUE(by_row.wrap_text);
    EXPECT_EQ(by_row.font_size, 12.0f);

    // Row 4 would give align 2 here and column 1 would give align 3 on the next line. Getting 0
    // both times shows that a cell entry ends the lookup even when its id is 0 or unknown.
    EXPECT_EQ(resolve_cell_text_style(4, 2, s.format).align, 0);
    EXPECT_EQ(resolve_cell_text_style(5, 1, s.format).align, 0);
    EXPECT_EQ(*resolve_cell_style(4, 2, s.format), "General");
}

TEST(CellTextStyle, BorderSidesComeInTopBottomLeftRightOrder) {
    StyledSheet s;
    sheetcore::BorderEntry b;
    b.color = sheetcore::Rgba{0.5f, 0.5f, 0.5f, 0.5f};
    using E = sheetcore::BorderEntry;
    // Each side gets a different line style, so two swapped sides cannot pass unnoticed.
    b.edges[E::Left] = sheetcore::BorderLineStyle::Thin;
    b.edges[E::Right] = sheetcore::BorderLineStyle::Medium;
    b.edges[E::Top] = sheetcore::BorderLineStyle::Thick;
    b.edges[E::Bottom] = sheetcore::BorderLineStyle::Hair;
    sheetcore::Style st;
    st.border = *s.sheet().intern_border(b);
    s.cell(2, 2, s.style(st));
    const CellBorder got = resolve_cell_border(2, 2, s.format);
    // Thick on top is 3, Hair at the bottom 7, Thin on the left 1 and Medium on the right 2.
    EXPECT_EQ(got.sides, (std::array<uint8_t, 4>{3, 7, 1, 2}));
    // Equal red, green and blue have no saturation, so hue and saturation come out as 0 and only
    // lightness and alpha carry the 0.5.
    const ui::Hsla grey = to_hsla(got.color);
    EXPECT_FLOAT_EQ(grey.h, 0);
    EXPECT_FLOAT_EQ(grey.s, 0);
    EXPECT_FLOAT_EQ(grey.l, 0.5f);
    EXPECT_FLOAT_EQ(grey.a, 0.5f);
}

TEST(CellBorderWidth, ByKind) {
    // Indexed by the line kind that CellBorder::sides holds: Thin (1) is 1 wide, Medium (2) 1.5,
    // Thick (3) 2 and Hair (7) 0.5.
    const float widths[] = {0, 1, 1.5f, 2, 1, 1, 2, 0.5f, 0};
    for (uint8_t k = 0; k < 9; ++k) EXPECT_EQ(border_line_width(k), widths[k]) << int(k);
}

TEST(NumberOrDateText, Cases) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Blanks around the text are ignored, the no-break space (C2 A0) included, but the rest must
    // parse to its end, so "12abc" and "1,234" fail. Days are checked against the calendar: 2024
    // is a leap year, so February 29 passes and 30 does not. The "5" is a literal of its own
    // because a hex escape would otherwise swallow it.
    const Case cases[] = {
        {" 42 ", true},       {"1e3", true},         {"-0.5", true},     {"+7", true},
        {"inf", true},        {"-Infinity", true},   {"NaN", true},      {"2024-02-29", true},
        {"2024-02-30", false}, {"", false},          {"   ", false},     {"abc", false},
        {"12abc", false},     {"1,234", false},      {"\xC2\xA0" "5", true}, {"--5", false},
        {"2024-02-29T10:30:00", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_number_or_date_text(c.text), c.expected) << '"' << c.text << '"';
}

// Dates and timestamps in every form the parsers read still count after
// other texts are turned away by their first character.
TEST(NumberOrDateText, DateFormsAndLongTexts) {
    struct Case {
        std::string text;
        bool expected;
    };
    // Signed years, a leading tab or em space (E2 80 83), a lower-case t, fractions and offsets
    // all count. The last text opens with a valid date, yet the x after 290 blanks still makes it
    // fail.
    const Case cases[] = {
        {"+2024-01-31", true},
        {"-0044-03-15", true},
        {"\t2024-02-29 10:30", true},
        {"2024-02-29T10:30:00Z", true},
        {"2024-02-29t10:30:00.25+01:00", true},
        {"2024-02-29 10:30:00.125", true},
        {"\xE2\x80\x83" "2024-02-29T10:30", true},
        {"T2024-02-29", false},
        {"{\"at\": \"2024-02-29\"}", false},
        {std::string(300, 'x'), false},
        {"2024-02-29" + std::string(290, ' ') + "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_number_or_date_text(c.text), c.expected) << '"' << c.text << '"';
}

TEST(FormatCellDisplay, SectionColours) {
    struct Case {
        const char* text;
        const char* code;
        uint8_t color;
    };
    // Colour 2 is red, 3 green, 4 blue and 5 yellow; 8 stands for no section colour. "-3" uses the
    // second section and so gives 4, while a text takes a colour only from a fourth section.
    const Case cases[] = {
        {"-3", "[Red]0.00;[Blue]-0.00", 4},
        {"3", "[Red]0.00;[Blue]-0.00", 2},
        {"0", "[Red]0;[Blue]0", 2},             // zero takes the first of two
        {"0", "[Red]0;[Blue]0;[Green]0", 3},    // and the third of three
        {"abc", "0;0;0;[Green]@", 3},
        {"abc", "[Red]0;[Blue]0;[Green]0", 8},  // text, three sections
        {"5", "[Yellow]0", 5},
        {"5", "0.00", 8},
        {"abc", "General", 8},
        {"5", "@", 8},
        {"", "[Red]0", 8},
    };
    for (const Case& c : cases) EXPECT_EQ(format_cell_display(c.text, c.code).color, c.color) << c.text << " " << c.code;
    // The brackets are taken off before formatting.
    EXPECT_EQ(format_cell_display("3", "[Red]0.00;[Blue]-0.00").text, "3.00");
    EXPECT_EQ(format_cell_display("3", "[Red]0.00").text, format_cell_display("3", "0.00").text);
}

TEST(FormatCellDisplay, IndexedColoursMapToTheirNames) {
    // Entry i - 1 belongs to Color i. The numbers run in step up to Color6, then the last two
    // cross: Color7 gives 7 and Color8 gives 6.
    const uint8_t expected[] = {0, 1, 2, 3, 4, 5, 7, 6};
    for (int i = 1; i <= 8; ++i) {
        for (const char* word : {"Color", "COLOR", "color"}) {
            const std::string code = "[" + std::string(word) + std::to_string(i) + "]0";
            EXPECT_EQ(format_cell_display("1", code).color, expected[i - 1]) << code;
        }
    }
}

TEST(NumberFormatColor, PaletteAndFixedYellow) {
    // All five entries differ, so a colour taken from the wrong one fails the comparison.
    const NumberFormatPalette p{ui::hsla(0.3f, 1, 0.5f, 1), ui::hsla(0, 1, 0.5f, 1), ui::hsla(0, 0, 0, 1),
                                ui::hsla(0, 0, 1, 1), ui::hsla(0.6f, 1, 0.5f, 1)};
    EXPECT_EQ(number_format_color("-3", "[Red]0.00;[Blue]-0.00", p), p.blue);
    EXPECT_EQ(number_format_color("3", "[Magenta]0", p), p.red_or_magenta);
    EXPECT_EQ(number_format_color("3", "[Cyan]0", p), p.green_or_cyan);
    EXPECT_EQ(number_format_color("3", "[White]0", p), p.white);
    EXPECT_EQ(number_format_color("3", "[Yellow]0", p), ui::hsla(0.13f, 0.85f, 0.55f, 1.0f));
    // A code that names no colour gives an empty result, not a palette entry.
    EXPECT_FALSE(number_format_color("3", "0.00", p));
    EXPECT_FALSE(number_format_color("3", "General", p));
}

TEST(EscapeLineBreaks, EveryBreakBecomesAnEscape) {
    EXPECT_EQ(escape_line_breaks("a\tb\nc\rd\ve\ff"), "a\\tb\\nc\\rd\\ve\\ff");
    // U+2028 and U+2029 are three bytes each in UTF-8 and become six plain characters.
    EXPECT_EQ(escape_line_breaks("x\xE2\x80\xA8y\xE2\x80\xA9z"), "x\\u2028y\\u2029z");
    // The é ends in A9, the same byte as U+2029, so only the whole three-byte sequence may be
    // replaced.
    EXPECT_EQ(escape_line_breaks("plain \xC3\xA9"), "plain \xC3\xA9");
}

}  // namespace
}  // namespace datatable::render
