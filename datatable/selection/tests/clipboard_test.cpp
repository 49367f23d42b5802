// Copying the selection: the exact tab-separated text and HTML table, the
// snapshot (styles, flags, merges, values) and the write through the host.
#include "datatable/data_table.h"
#include "datatable/keys/tests/key_script.h"
#include "datatable/render/cell_style.h"
#include "datatable/selection/clipboard.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace datatable::testing {
namespace {

using K = sheetcore::StyleChange::Kind;
using sheetcore::StyleChange;

// Wraps expected row markup in the marker and table tags, so a test spells out only its rows. The
// marker comes from the constant here; its literal text is pinned in the first test alone.
std::string html_of(std::string_view cells) {
    return std::string(kClipboardMarker) + "<table>" + std::string(cells) + "</table>";
}

// Selects the range and builds the clipboard item directly, without the host write that
// copy_selection_to_clipboard makes. The build also fills t.clip, which tests read after this
// call. The selection stays on the copied range. The check is an EXPECT because gtest's ASSERT
// macros can't be used in a function that returns a value.
ui::ClipboardItem clipboard_copy(DataTable& t, std::string_view from, std::string_view to) {
    select(t, from, to);
    auto item = selection_to_html(t);
    EXPECT_TRUE(item.has_value());
    return item ? *item : ui::ClipboardItem{};
}

// Styles whatever is selected at the time, so the caller selects its cells first.
void format_code(DataTable& t, const char* code) {
    t.apply_style_to_selection(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(code)));
}

TEST(ClipboardCopy, OneEmptyUnstyledCellGivesTheBareTable) {
    TypedSheet s;
    const ui::ClipboardItem item = clipboard_copy(s.table, "B2", "B2");
    EXPECT_EQ(item.text, "");
    EXPECT_EQ(item.html, "<!--vantorix-clipboard--><table><tr><td></td></tr></table>");
    EXPECT_TRUE(s.table.clip.clipboard_copied);
    EXPECT_EQ(s.table.clip.clipboard_origin, at("B2"));
    // With no merge in the range the merge list is left unset, not empty. The type flags differ:
    // they are present even when no cell is flagged, with a 0 for the one cell copied.
    EXPECT_FALSE(s.table.clip.clipboard_merges);
    ASSERT_TRUE(s.table.clip.clipboard_type_flags);
    EXPECT_EQ(s.table.clip.clipboard_type_flags->flags, std::vector<uint8_t>{0});
}

TEST(ClipboardCopy, BoldRedCentredFormattedNumberWritesItsDeclarationsInOrder) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "1.5");
    select(t, "A1", "A1");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    t.apply_style_to_selection(StyleChange::with_color(K::FontColor, sheetcore::Rgba{1, 0, 0, 1}));
    t.apply_style_to_selection(StyleChange::with_byte(K::HorizontalAlign, 2));
    format_code(t, "0.00");
    const ui::ClipboardItem item = clipboard_copy(t, "A1", "A1");
    // The two formats carry different things: the text has the input as typed, 1.5, and the HTML
    // has the value under its code, 1.50.
    EXPECT_EQ(item.text, "1.5");
    EXPECT_EQ(item.html, html_of("<tr><td style=\"font-weight:bold;color:#FF0000;text-align:center;"
                                 "mso-number-format:&quot;0.00&quot;;\">1.50</td></tr>"));
    ASSERT_TRUE(t.clip.clipboard_styles);
    ASSERT_EQ(t.clip.clipboard_styles->cells.size(), 1u);
    ASSERT_TRUE(t.clip.clipboard_styles->cells[0]);
    EXPECT_EQ(t.clip.clipboard_styles->cells[0]->align, 2);
}

TEST(ClipboardCopy, CssDeclarationsForEachStyleProperty) {
    struct Case {
        const char* name;
        StyleChange change;
        const char* css;
    };
    // Colour channels are clamped to 0..1, scaled to 255 and rounded: 0.5 gives 127.5 and so 80,
    // 0.2 gives 51 and so 33, while 2.0 becomes FF and -1.0 becomes 00. Alpha is not written.
    // Quotes and ampersands in a number format are escaped because the declaration sits inside a
    // quoted attribute. A font size yields no declaration.
    const Case cases[] = {
        {"italic", StyleChange::with_flag(K::Italic, true), "font-style:italic;"},
        {"underline", StyleChange::with_flag(K::Underline, true), "text-decoration:underline;"},
        {"strike", StyleChange::with_flag(K::Strikethrough, true), "text-decoration:line-through;"},
        {"fill", StyleChange::with_color(K::FillColor, sheetcore::Rgba{0.5f, 1.0f, 0.0f, 0.3f}),
         "background-color:#80FF00;"},
        {"left", StyleChange::with_byte(K::HorizontalAlign, 1), "text-align:left;"},
        {"right", StyleChange::with_byte(K::HorizontalAlign, 3), "text-align:right;"},
        {"clamped colour", StyleChange::with_color(K::FontColor, sheetcore::Rgba{2.0f, -1.0f, 0.2f, 1}),
         "color:#FF0033;"},
        {"quoted code", StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.0\"x\"")),
         "mso-number-format:&quot;0.0&quot;x&quot;&quot;;"},
        {"ampersand code", StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0 &")),
         "mso-number-format:&quot;0 &amp;&quot;;"},
        {"font size only", StyleChange::font_size(20.0f), ""},
    };
    for (const Case& c : cases) {
        // A new sheet for each case keeps one case's style out of the next one's expected markup.
        TypedSheet s;
        select(s.table, "A1", "A1");
        s.table.apply_style_to_selection(c.change);
        const ui::ClipboardItem item = clipboard_copy(s.table, "A1", "A1");
        // A style that yields no declaration must leave out the whole attribute, not write an
        // empty one.
        const std::string attr = *c.css ? std::string(" style=\"") + c.css + "\"" : "";
        EXPECT_EQ(item.html, html_of("<tr><td" + attr + "></td></tr>")) << c.name;
    }
}

// In CSS a second text-decoration declaration would replace the first, so both lines have to be
// named in one.
TEST(ClipboardCopy, UnderlineAndStrikeTogetherShareOneDeclaration) {
    TypedSheet s;
    select(s.table, "A1", "A1");
    s.table.apply_style_to_selection(StyleChange::with_flag(K::Underline, true));
    s.table.apply_style_to_selection(StyleChange::with_flag(K::Strikethrough, true));
    EXPECT_EQ(clipboard_copy(s.table, "A1", "A1").html,
              html_of("<tr><td style=\"text-decoration:underline line-through;\"></td></tr>"));
}

// Another program reads a formula's number as the grid shows it: under a
// code with fifteen places, 1/3 to its fifteenth digit, not twelve digits
// and zeros.
TEST(ClipboardCopy, AFormulasNumberIsWrittenToItsLastDigitsUnderItsFormat) {
    TypedSheet s;
    s.type("A1", "=1/3");
    s.type("A2", "=1/3");
    // The HTML needs the formulas' results, so the queue is drained before the copy.
    drain(*s.queue, s.table);
    // Only A1 gets the long format. A2 keeps General, so one copy shows both lengths: fifteen
    // digits for A1 and twelve for A2.
    select(s.table, "A1", "A1");
    format_code(s.table, "0.000000000000000");
    const ui::ClipboardItem item = clipboard_copy(s.table, "A1", "A2");
    EXPECT_NE(item.html->find(">0.333333333333333</td>"), std::string::npos) << *item.html;
    EXPECT_NE(item.html->find("<td>0.333333333333</td>"), std::string::npos) << "General: " << *item.html;
}

// Cell content needs no quote escaping, unlike the style attribute, where a quote becomes an
// entity. The plain text takes no markup escaping at all.
TEST(ClipboardCopy, MarkupCharactersAreEscapedAndQuotesKept) {
    TypedSheet s;
    s.type("A1", "a<b & \"c\">d");
    const ui::ClipboardItem item = clipboard_copy(s.table, "A1", "A1");
    EXPECT_EQ(item.text, "a<b & \"c\">d");
    EXPECT_EQ(item.html, html_of("<tr><td>a&lt;b &amp; \"c\"&gt;d</td></tr>"));
}

TEST(ClipboardCopy, FormulaCopiesItsTextAndItsFormattedValue) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('A', {"1", "2", "3"});
    s.type("B1", "=SUM(A1:A3)");
    drain(*s.queue, t);
    select(t, "B1", "B1");
    format_code(t, "0.00");
    const ui::ClipboardItem item = clipboard_copy(t, "A1", "B3");
    // The text carries the formula itself, and the HTML its result. B2 and B3 are empty but keep
    // their fields, hence the tab that ends the last two lines.
    EXPECT_EQ(item.text, "1\t=SUM(A1:A3)\n2\t\n3\t");
    EXPECT_NE(item.html->find(">6.00</td>"), std::string::npos) << *item.html;
    EXPECT_EQ(t.clip.values_width, 2u);
    ASSERT_EQ(t.clip.clipboard_values.size(), 6u);
    // Values are stored row by row, two to a row, so index 1 is B1. It holds the bare result, 6,
    // not the formatted 6.00.
    EXPECT_EQ(t.clip.clipboard_values[1], "6");
}

// A field is quoted when it holds a tab, a line feed or a carriage return, or when it starts with
// a quote; quotes inside it are then doubled. A quote further in, as in x"y, needs nothing.
TEST(ClipboardCopy, TabsLineBreaksAndLeadingQuotesAreQuoted) {
    struct Case {
        const char* cell;
        const char* field;
    };
    const Case cases[] = {
        {"a\tb", "\"a\tb\""},       {"one\ntwo", "\"one\ntwo\""}, {"cr\rx", "\"cr\rx\""},
        {"\"q\" x", "\"\"\"q\"\" x\""}, {"x\"y", "x\"y"},           {"plain", "plain"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_clipboard_field(out, c.cell);
        EXPECT_EQ(out, c.field) << c.cell;
    }
    TypedSheet s;
    s.type("A1", "a\tb");
    s.type("B1", "x\"y");
    EXPECT_EQ(clipboard_copy(s.table, "A1", "B1").text, "\"a\tb\"\tx\"y");
}

TEST(ClipboardCopy, HiddenRowsAreSkippedAndOnlyMergesOverCopiedRowsRecorded) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('A', {"r1", "r2", "r3", "r4", "r5"});
    // Rows 3 and 4 (one-based) hidden; a merge over them and one from row 5.
    t.apply_merges({sheetcore::MergeRange{2, 1, 2, 1}, sheetcore::MergeRange{4, 1, 1, 2}}, false,
                   sheetcore::CellRect{2, 1, 4, 2});
    t.view.hidden_rows = {2, 3};
    // hidden_rows is set directly, so the list of visible rows has to be rebuilt from it before
    // the copy.
    t.rebuild_visible_rows();
    const ui::ClipboardItem item = clipboard_copy(t, "A2", "C5");
    EXPECT_EQ(item.text, "r2\t\t\nr5\t\t");
    EXPECT_EQ(item.html, html_of("<tr><td>r2</td><td></td><td></td></tr><tr><td>r5</td><td></td><td></td></tr>"));
    ASSERT_TRUE(t.clip.clipboard_merges);
    // Offsets count copied rows, not sheet rows. Row 5 comes right after row 2 in the copy, so its
    // merge is recorded at row 1, column 1, spanning one row and two columns. The merge over the
    // hidden rows is dropped.
    EXPECT_EQ(*t.clip.clipboard_merges, (std::vector<CopiedMerge>{{1, 1, 1, 2}}));
    // Two copied rows of three columns give six flags; hidden rows take no slots.
    EXPECT_EQ(t.clip.clipboard_type_flags->flags.size(), 6u);
}

// A range with no visible row still produces an item, with empty text and a table without rows.
TEST(ClipboardCopy, EveryRowHiddenGivesAnEmptyTable) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('A', {"r1", "r2", "r3"});
    t.view.hidden_rows = {1};
    t.rebuild_visible_rows();
    const ui::ClipboardItem item = clipboard_copy(t, "A2", "A2");
    EXPECT_EQ(item.text, "");
    EXPECT_EQ(item.html, html_of(""));
}

TEST(ClipboardCopy, HiddenColumnIsStillCopiedAndATouchedMergeCopiedWhole) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "a");
    s.type("B1", "b");
    s.type("C1", "c");
    t.view.hidden_cols = {1};
    t.apply_merges({sheetcore::MergeRange{0, 2, 2, 2}}, false, sheetcore::CellRect{0, 2, 1, 3});
    const ui::ClipboardItem item = clipboard_copy(t, "A1", "C1");
    EXPECT_EQ(t.clip.clipboard_origin, at("A1"));
    // The merge at C1 spans two rows and two columns, so A1:C1 grows to A1:D2: two lines of four
    // fields. Column B is hidden and its value is still there.
    EXPECT_EQ(item.text, "a\tb\tc\t\n\t\t\t");
    ASSERT_TRUE(t.clip.clipboard_merges);
    EXPECT_EQ(*t.clip.clipboard_merges, (std::vector<CopiedMerge>{{0, 2, 2, 2}}));
}

TEST(ClipboardCopy, CopyGoesThroughTheHostAndNoCursorCopiesNothing) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "x");
    select(t, "A1", "A1");
    copy_selection_to_clipboard(t);
    ASSERT_TRUE(s.queue->clipboard);
    EXPECT_EQ(s.queue->clipboard->text, "x");
    EXPECT_EQ(s.queue->clipboard->html, html_of("<tr><td>x</td></tr>"));
    const uint64_t serial = t.clip.copy_serial;
    EXPECT_EQ(serial, latest_copy_serial());
    EXPECT_EQ(t.clip.copied_text, "x");

    t.view.cursor.reset();
    t.view.selection_anchor.reset();
    // Emptying the host's clipboard first makes any write by the second copy visible. With neither
    // cursor nor anchor, that copy must also leave the serial as it was.
    s.queue->clipboard.reset();
    copy_selection_to_clipboard(t);
    EXPECT_FALSE(s.queue->clipboard);
    EXPECT_EQ(t.clip.copy_serial, serial);
}

TEST(ClipboardCopy, TypeFlagsAndDateCellsAreCarried) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "2024-03-05");
    auto flags = std::make_shared<CellFlagMap>();
    (*flags)[at("B1")] = 1;
    t.format.cell_type_flags = flags;
    const ui::ClipboardItem item = clipboard_copy(t, "A1", "B1");
    // The text up to the first tab is A1's field. It is compared with the cell's own input text,
    // so the test doesn't fix how a typed date is spelled.
    EXPECT_EQ(item.text.substr(0, item.text.find('\t')), t.cell_input_text(0, 0));
    EXPECT_NE(item.html->find("<td>" + t.styled_cell(0, 0) + "</td>"), std::string::npos);
    ASSERT_TRUE(t.clip.clipboard_type_flags);
    // The flag map names only B1; a cell without an entry is carried as 0.
    EXPECT_EQ(t.clip.clipboard_type_flags->flags, (std::vector<uint8_t>{0, 1}));
}

// Ctrl+C of a formatted column: each cell of the HTML copy holds the text
// the grid draws for it, whatever colours its code names.
TEST(ClipboardCopy, CtrlCCopiesTheShownTextOfColouredFormats) {
    struct Case {
        const char* typed;
        const char* code;
        const char* shown;
    };
    // The colour in brackets never appears in the text. A code with two sections uses the second
    // for negatives, so -1234.5 shows parentheses and no minus sign. 45292.75 is a date serial:
    // the whole part is 1 January 2024 and .75 of a day is 18:00.
    const Case cases[] = {
        {"1234.5", "[Red]$#,##0.00", "$1,234.50"},
        {"-5", "[Blue]$#,##0.00", "-$5.00"},
        {"5", "[Green]\u00a3#,##0", "\u00a35"},
        {"7", "[Red]\u20ac0.0", "\u20ac7.0"},
        {"0.25", "[Red]0.0%", "25.0%"},
        {"3", "[Red]0.00", "3.00"},
        {"2", "$0.00", "$2.00"},
        {"-1234.5", "$#,##0.00_);[Red]($#,##0.00)", "($1,234.50)"},
        {"45292.75", "[Red]M/D/YYYY h:mm:ss", "1/1/2024 18:00:00"},
    };
    KeySheet s;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string a1 = "A" + std::to_string(i + 1);
        s.type(a1, cases[i].typed);
        // Selecting one cell at a time gives each row its own code.
        select(s.table, a1, a1);
        format_code(s.table, cases[i].code);
    }
    s.cursor_on("A1");
    // With the cursor on A1 and the anchor on the last case's row, one key press copies the whole
    // column.
    s.table.view.selection_anchor = at("A" + std::to_string(std::size(cases)));
    s.press("ctrl-c");
    ASSERT_TRUE(s.queue->clipboard && s.queue->clipboard->html);
    const std::string& html = *s.queue->clipboard->html;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The grid's formatter and the copied HTML are held to the same expected string, so
        // neither can drift from the other unnoticed.
        EXPECT_EQ(render::format_cell_display(c.typed, c.code).text, c.shown) << c.code << " on the grid";
        // The closing bracket before the text and the cell's end tag after it make this match the
        // whole content, whatever style attribute the cell has.
        EXPECT_NE(html.find(std::string(">") + c.shown + "</td>"), std::string::npos)
            << c.typed << " under " << c.code << ": " << html;
    }
}

}  // namespace
}  // namespace datatable::testing
