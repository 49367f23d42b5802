// Pasting: the clipboard text split into fields, what a paste brings from
// our own current copy, from another program's HTML and from plain text,
// the five steps a paste records, and Paste Special.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/paste.h"
#include "datatable/editing/validation.h"
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::testing {
namespace {

using K = sheetcore::StyleChange::Kind;
using sheetcore::StyleChange;
using Lines = std::vector<std::vector<std::string>>;

void cursor_on(DataTable& t, std::string_view cell) {
    t.view.selection_anchor.reset();
    t.view.cursor = at(cell);
}

// Copies the range to the sheet's clipboard, and pastes the clipboard at
// `cell`, recalculated.
void copy(TypedSheet& s, std::string_view from, std::string_view to) {
    select(s.table, from, to);
    copy_selection_to_clipboard(s.table);
    ASSERT_TRUE(s.queue->clipboard);
}
void paste_at(TypedSheet& s, std::string_view cell) {
    cursor_on(s.table, cell);
    s.table.paste();
    drain(*s.queue, s.table);
}

const sheetcore::Style* style_at(const DataTable& t, std::string_view a1) {
    auto it = t.format.cell_styles->find(at(a1));
    if (it == t.format.cell_styles->end()) return nullptr;
    return t.format.style_sheet->style(it->second);
}
bool bold_at(const DataTable& t, std::string_view a1) {
    const sheetcore::Style* s = style_at(t, a1);
    const sheetcore::Font* f = s ? t.format.style_sheet->font(s->font) : nullptr;
    return f && f->bold;
}
std::string code_at(const DataTable& t, std::string_view a1) {
    const sheetcore::Style* s = style_at(t, a1);
    return s ? *t.format.style_sheet->number_format(s->number_format) : "none";
}
uint8_t flag_at(const DataTable& t, std::string_view a1) {
    auto it = t.format.cell_type_flags->find(at(a1));
    return it == t.format.cell_type_flags->end() ? 0 : it->second;
}

std::vector<HistoryKind> kinds(const DataTable& t) {
    std::vector<HistoryKind> out;
    for (const HistoryEntry& e : t.history.undo_stack) out.push_back(e.kind);
    return out;
}

TEST(PasteText, SplitsLinesAndFields) {
    struct Case {
        const char* name;
        std::string_view text;
        bool quoted;
        Lines lines;
    };
    const Case cases[] = {
        {"crlf", "1\t2\r\n3\t4\r\n", false, {{"1", "2"}, {"3", "4"}}},
        {"empty line", "a\n\nb", false, {{"a"}, {""}, {"b"}}},
        {"empty text", "", false, {}},
        {"trailing tab", "a\t", false, {{"a", ""}}},
        {"only a line feed", "\n", false, {{""}}},
        {"lone carriage return kept", "a\rb", false, {{"a\rb"}}},
        {"quotes are characters in plain text", "\"\t\"", false, {{"\"", "\""}}},
        {"quoted plain text splits at the tab", "\"a\tb\"", false, {{"\"a", "b\""}}},
        {"quoted with html", "\"a\tb\"\tx\"y", true, {{"a\tb", "x\"y"}}},
        {"quoted line break and doubled quote", "\"l1\nl2\"\t\"\"\"q\"\"\"\nz", true, {{"l1\nl2", "\"q\""}, {"z"}}},
        {"unclosed quote is a character", "\"ab\tc", true, {{"\"ab", "c"}}},
        {"quote inside a field", "a\"b\tc", true, {{"a\"b", "c"}}},
        {"empty quoted field", "\"\"\tx", true, {{"", "x"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_clipboard_text(c.text, c.quoted), c.lines) << c.name;
}

TEST(PasteText, FieldsLandFromTheCursorInOrder) {
    TypedSheet s;
    DataTable& t = s.table;
    cursor_on(t, "B2");
    const std::vector<Cell> written = t.paste_text("1\t2\r\n3\t4\r\n");
    EXPECT_EQ(written, (std::vector<Cell>{at("B2"), at("C2"), at("B3"), at("C3")}));
    EXPECT_EQ(text_in(t, "C3"), "4");
    EXPECT_EQ(kinds(t), std::vector<HistoryKind>{HistoryKind::Cells});

    // Over a selected block the paste starts at its top-left cell, not at
    // the corner the cursor was extended to, which would put the block
    // outside the selection.
    select(t, "A1", "C3");
    t.paste_text("x");
    EXPECT_EQ(text_in(t, "A1"), "x");
    EXPECT_EQ(text_in(t, "C3"), "4");

    s.type("A2", "old");
    cursor_on(t, "A1");
    t.paste_text("a\n\nb");
    EXPECT_EQ(text_in(t, "A1"), "a");
    EXPECT_EQ(text_in(t, "A2"), "");
    EXPECT_EQ(text_in(t, "A3"), "b");

    const auto steps = t.history.undo_stack.size();
    EXPECT_TRUE(t.paste_text("").empty());
    EXPECT_EQ(t.history.undo_stack.size(), steps);
}

TEST(PasteText, NumbersAndFormulasAsTheyLand) {
    TypedSheet s;
    DataTable& t = s.table;
    struct Case {
        const char* field;
        const char* stored;
    };
    const Case cases[] = {
        {"$1,000", "1000"}, {"(1,234)", "-1234"}, {"42", "42"}, {"=", "="}, {"abc", "abc"}, {" 7 ", " 7 "},
    };
    for (const Case& c : cases) {
        cursor_on(t, "A1");
        t.paste_text(c.field);
        EXPECT_EQ(text_in(t, "A1"), c.stored) << c.field;
    }
    // Without a copy of this sheet's there is no origin: a formula lands as
    // it came.
    cursor_on(t, "D5");
    t.paste_text("=A1+$B$1");
    EXPECT_EQ(text_in(t, "D5"), "=A1+$B$1");
}

TEST(ClipboardPaste, FormulasMoveFromTheCopysOrigin) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "2");
    s.type("B1", "10");
    s.type("B3", "5");
    s.type("C3", "=A1+$B$1");
    copy(s, "C3", "C3");
    paste_at(s, "D5");
    EXPECT_EQ(text_in(t, "D5"), "=B3+$B$1");
    EXPECT_EQ(value_in(t, "D5"), "15");

    s.type("B2", "=A1");
    copy(s, "B2", "B2");
    paste_at(s, "A1");
    EXPECT_EQ(text_in(t, "A1"), "=#REF!");
}

TEST(ClipboardPaste, TabsAndLineBreaksSurviveACopy) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "a\tb");
    s.type("B1", "x\"y");
    s.type("C1", "two\nlines");
    copy(s, "A1", "C1");
    EXPECT_EQ(s.queue->clipboard->text, "\"a\tb\"\tx\"y\t\"two\nlines\"");
    paste_at(s, "A3");
    EXPECT_EQ(text_in(t, "A3"), "a\tb");
    EXPECT_EQ(text_in(t, "B3"), "x\"y");
    EXPECT_EQ(text_in(t, "C3"), "two\nlines");
    EXPECT_EQ(text_in(t, "A4"), std::nullopt);
}

// A1: bold with "0.00" and the text flag; A2:B2 merged; B1 a formula.
void styled_block(TypedSheet& s) {
    DataTable& t = s.table;
    s.type("A1", "1.5");
    s.type("B1", "=A1*2");
    select(t, "A1", "A1");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    t.apply_style_to_selection(
        StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.00")));
    auto flags = std::make_shared<CellFlagMap>(*t.format.cell_type_flags);
    (*flags)[at("A1")] = 1;
    t.format.cell_type_flags = flags;
    select(t, "A2", "B2");
    ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
}

TEST(ClipboardPaste, OwnCopyPastedTwiceCarriesStylesFlagsAndMerges) {
    TypedSheet s;
    DataTable& t = s.table;
    styled_block(s);
    copy(s, "A1", "B2");
    t.history.undo_stack.clear();
    for (const char* target : {"D1", "D5"}) {
        paste_at(s, target);
        const Cell c = at(target);
        const std::string first = name_of(c);
        const std::string below = name_of(Cell{c.row + 1, c.col});
        EXPECT_TRUE(bold_at(t, first)) << target;
        EXPECT_EQ(code_at(t, first), "0.00") << target;
        EXPECT_EQ(flag_at(t, first), 1) << target;
        const auto merge = t.format.merges->merge_at(c.row + 1, c.col);
        ASSERT_TRUE(merge) << target;
        EXPECT_EQ(merge->row, c.row + 1);
        EXPECT_EQ(merge->col_span, 2u);
        EXPECT_EQ(text_in(t, below), "");
    }
    EXPECT_EQ(text_in(t, "E5"), "=D5*2");
    EXPECT_EQ(value_in(t, "E5"), "3");
    // Each paste: Cells, Merge and Style; no sizes came along.
    EXPECT_EQ(kinds(t), (std::vector<HistoryKind>{HistoryKind::Cells, HistoryKind::Merge, HistoryKind::Style,
                                                  HistoryKind::Cells, HistoryKind::Merge, HistoryKind::Style}));
    // One Undo takes the second paste's three steps, in reverse order, and
    // leaves the first paste's.
    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(t.history.undo_stack.size(), 3u);
    EXPECT_EQ(text_in(t, "D5"), std::nullopt);
    EXPECT_FALSE(style_at(t, "D5"));
    EXPECT_EQ(flag_at(t, "D5"), 0);
    EXPECT_FALSE(t.format.merges->merge_at(5, 3));
    EXPECT_TRUE(bold_at(t, "D1"));
    EXPECT_EQ(flag_at(t, "D1"), 1);
}

// Everything a paste writes or replaces: every stored non-empty text, the cell
// store's text and the shown value of the target block, every cell's own
// style id with what it resolves to, and every type flag.
struct PasteState {
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::string> block;
    std::vector<std::string> styles;
    std::vector<std::pair<std::string, int>> flags;
    bool operator==(const PasteState&) const = default;
};
void PrintTo(const PasteState& p, std::ostream* os) {
    for (const auto& [cell, text] : p.texts) *os << cell << "=" << text << " ";
    *os << "\n  block:";
    for (const auto& b : p.block) *os << " " << b;
    *os << "\n  styles:";
    for (const auto& st : p.styles) *os << " " << st;
    *os << "\n  flags:";
    for (const auto& [cell, flag] : p.flags) *os << " " << cell << "=" << flag;
}
PasteState paste_state(DataTable& t) {
    PasteState out;
    // A pasted empty field is kept as an empty text, which a redo writes as
    // no entry; both show and store the same empty cell (`block`).
    for (const auto& [cell, text] : *t.content.cell_texts)
        if (!text.empty()) out.texts.emplace_back(name_of(cell), text);
    for (const auto& [cell, id] : *t.format.cell_styles) {
        const sheetcore::Style* st = t.format.style_sheet->style(id);
        const sheetcore::Font* f = st ? t.format.style_sheet->font(st->font) : nullptr;
        out.styles.push_back(name_of(cell) + ":" + std::to_string(id) + ":" + (f && f->bold ? "b" : "-") +
                             (f && f->italic ? "i" : "-") + ":" +
                             (st ? *t.format.style_sheet->number_format(st->number_format) : "?"));
    }
    for (const auto& [cell, flag] : *t.format.cell_type_flags) out.flags.emplace_back(name_of(cell), flag);
    for (uint64_t r = 0; r < 3; ++r) {
        for (uint64_t c = 4; c < 7; ++c)
            out.block.push_back(t.raw_cell_text(r, c) + "|" + t.stored_value_text(r, c));
    }
    std::sort(out.texts.begin(), out.texts.end());
    std::sort(out.styles.begin(), out.styles.end());
    std::sort(out.flags.begin(), out.flags.end());
    return out;
}

TEST(ClipboardPaste, OwnCopyOverStyledTextsUndoesAndRedoesExactlyTwice) {
    TypedSheet s;
    DataTable& t = s.table;
    // The copy A1:C3: a styled number, a formula, a percent-formatted and a
    // text-formatted field, an empty cell (B3) and an italic text.
    s.type("A1", "1.5");
    s.type("B1", "=A1*2");
    s.type("C1", "x");
    s.type("A2", "0.25");
    s.type("B2", "00123");
    s.type("C2", "=SUM(A1:A2)");
    s.type("A3", "7");
    s.type("C3", "end");
    select(t, "A1", "A1");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    t.apply_style_to_selection(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.00")));
    select(t, "A2", "A2");
    t.apply_style_to_selection(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0%")));
    select(t, "B2", "B2");
    t.apply_style_to_selection(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("@")));
    select(t, "C3", "C3");
    t.apply_style_to_selection(StyleChange::with_flag(K::Italic, true));
    // The target E1:G3 already holds texts and styles of its own: F3 (under
    // the empty B3) a text, E2 a formula, G1 a bold style over no text.
    s.type("E2", "=A3+1");
    s.type("F3", "old");
    s.type("G2", "keep?");
    select(t, "G1", "G1");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    select(t, "E3", "F3");
    t.apply_style_to_selection(StyleChange::with_flag(K::Italic, true));
    drain(*s.queue, t);

    copy(s, "A1", "C3");
    const PasteState before = paste_state(t);
    paste_at(s, "E1");
    const PasteState after = paste_state(t);

    EXPECT_EQ(text_in(t, "E1"), "1.5");
    EXPECT_EQ(text_in(t, "F1"), "=E1*2");
    EXPECT_EQ(value_in(t, "F1"), "3");
    EXPECT_EQ(text_in(t, "B2"), "00123");
    EXPECT_EQ(text_in(t, "F2"), "00123");
    EXPECT_EQ(text_in(t, "G2"), "=SUM(E1:E2)");
    EXPECT_EQ(text_in(t, "F3"), "");
    EXPECT_EQ(t.raw_cell_text(2, 5), "");
    EXPECT_EQ(text_in(t, "G3"), "end");
    EXPECT_TRUE(bold_at(t, "E1"));
    EXPECT_EQ(code_at(t, "E1"), "0.00");
    EXPECT_EQ(code_at(t, "F2"), "@");
    EXPECT_FALSE(style_at(t, "G1"));
    EXPECT_FALSE(style_at(t, "F3"));
    ASSERT_NE(before, after);

    for (int round = 0; round < 2; ++round) {
        t.undo();
        drain(*s.queue, t);
        EXPECT_EQ(paste_state(t), before) << "undo " << round;
        EXPECT_EQ(text_in(t, "F3"), "old") << round;
        EXPECT_EQ(value_in(t, "E2"), "8") << round;
        t.redo();
        drain(*s.queue, t);
        EXPECT_EQ(paste_state(t), after) << "redo " << round;
    }
}

// A block large enough to be looked at in slices: every pasted formula is
// evaluated where it lands, over literals and formulas that were there.
TEST(ClipboardPaste, LargeOwnCopyEvaluatesEveryPastedFormula) {
    TypedSheet s;
    DataTable& t = s.table;
    constexpr uint64_t kRows = 20'000;
    std::string text;
    for (uint64_t r = 1; r <= kRows; ++r) {
        text += std::to_string(r) + "\t" + (r % 3 ? "=A" + std::to_string(r) + "*2" : std::string("lit")) + "\n";
    }
    s.queue->clipboard = ui::ClipboardItem{text, std::nullopt, std::nullopt};
    paste_at(s, "A1");
    // The target already holds a literal, a formula and an empty cell.
    s.type("E1", "old");
    s.type("E2", "=1+1");
    s.type("G1", "=SUM(E1:E20000)");
    drain(*s.queue, t);
    copy(s, "A1", "B20000");
    paste_at(s, "D1");
    uint64_t sum = 0;
    for (uint64_t r = 1; r <= kRows; ++r) {
        const std::string row = std::to_string(r);
        if (r % 3) {
            ASSERT_EQ(text_in(t, "E" + row), "=D" + row + "*2") << r;
            ASSERT_EQ(value_in(t, "E" + row), std::to_string(2 * r)) << r;
            sum += 2 * r;
        } else {
            ASSERT_EQ(text_in(t, "E" + row), "lit") << r;
        }
        ASSERT_EQ(t.raw_cell_text(r - 1, 4), *text_in(t, "E" + row)) << r;
        ASSERT_EQ(t.raw_cell_text(r - 1, 3), row) << r;
    }
    EXPECT_EQ(value_in(t, "G1"), std::to_string(sum));
    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "E1"), "old");
    EXPECT_EQ(value_in(t, "E2"), "2");
    EXPECT_EQ(text_in(t, "E4"), std::nullopt);
    EXPECT_EQ(t.raw_cell_text(0, 4), "old");
    EXPECT_EQ(t.raw_cell_text(3, 4), "");
    EXPECT_EQ(value_in(t, "G1"), "2");
}

TEST(ClipboardPaste, AMergeBelowTheLastRowIsDroppedYetRecorded) {
    TypedSheet s;
    DataTable& t = s.table;
    styled_block(s);
    copy(s, "A1", "B2");
    t.history.undo_stack.clear();
    // The copy's merge starts on its second row: one past the grid's last.
    const uint64_t last = t.row_count() - 1;
    t.view.selection_anchor.reset();
    t.view.cursor = Cell{last, 3};
    t.paste();
    drain(*s.queue, t);
    EXPECT_FALSE(t.format.merges->merge_at(last + 1, 3));
    EXPECT_EQ(kinds(t), (std::vector<HistoryKind>{HistoryKind::Cells, HistoryKind::Merge, HistoryKind::Style}));
    EXPECT_EQ(t.content.cell_texts->at(Cell{last, 3}), "1.5");
}

TEST(ClipboardPaste, StaleSnapshotIsNeverApplied) {
    TypedSheet a;
    TypedSheet b;
    b.type("A1", "old");
    copy(b, "A1", "A1");
    styled_block(a);
    a.type("B2", "=A1");
    copy(a, "A1", "B2");
    // The system clipboard holds sheet A's copy when sheet B pastes it.
    b.queue->clipboard = a.queue->clipboard;
    paste_at(b, "D4");
    DataTable& t = b.table;
    // A's own HTML read as another program's: styles, but no merges; the
    // formulas move from the copy's first cell, as on A itself (B1's =A1*2
    // lands in E4 as =D4*2).
    EXPECT_TRUE(bold_at(t, "D4"));
    EXPECT_EQ(code_at(t, "D4"), "0.00");
    EXPECT_EQ(text_in(t, "E4"), "=D4*2");
    EXPECT_TRUE(t.format.merges->empty());
    // B's own snapshot is still its own afterwards.
    EXPECT_TRUE(t.clip.clipboard_copied);
    EXPECT_EQ(t.clip.clipboard_origin, at("A1"));
    ASSERT_TRUE(t.clip.clipboard_styles);
    EXPECT_EQ(t.clip.clipboard_styles->cells.size(), 1u);

    // Sheet A pastes its own copy after another copy was made elsewhere:
    // stale too.
    copy(b, "A1", "A1");
    paste_at(a, "D1");
    EXPECT_EQ(text_in(a.table, "D1"), "1.5");
    EXPECT_FALSE(a.table.format.merges->merge_at(1, 3));
}

TEST(ClipboardPaste, PlainTextAfterAnOwnCopyBringsNothingOfIt) {
    TypedSheet s;
    DataTable& t = s.table;
    styled_block(s);
    copy(s, "A1", "B2");
    s.queue->clipboard = ui::ClipboardItem{"=A1\t7", std::nullopt, std::nullopt};
    paste_at(s, "D4");
    EXPECT_EQ(text_in(t, "D4"), "=A1");
    EXPECT_EQ(text_in(t, "E4"), "7");
    EXPECT_FALSE(style_at(t, "D4"));
    EXPECT_FALSE(t.format.merges->merge_at(4, 3));
    EXPECT_EQ(kinds(t).back(), HistoryKind::Cells);
    // The copy's snapshot is back for the next paste of it.
    EXPECT_TRUE(t.clip.clipboard_copied);
    EXPECT_TRUE(t.clip.clipboard_merges);
    EXPECT_TRUE(t.clip.clipboard_styles);
}

TEST(ClipboardPaste, ForeignTableBringsFormatsFlagsAndSizesFromTheAnchor) {
    TypedSheet s;
    DataTable& t = s.table;
    styled_block(s);
    copy(s, "A1", "B2");
    const auto styles_before = t.clip.clipboard_styles->cells;
    const auto flags = std::make_shared<CellFlagMap>(*t.format.cell_type_flags);
    (*flags)[at("E2")] = 1;
    t.format.cell_type_flags = flags;

    s.queue->clipboard = ui::ClipboardItem{
        "25%\t0.25\tabc%\n$1,000\t$1,000\tz",
        "<html><body><table><col width=\"90\"><col width=\"120\">"
        "<tr style=\"height:30px\"><td style=\"mso-number-format:0%;font-weight:700\">25%</td>"
        "<td style=\"mso-number-format:0%\">0.25</td><td style=\"mso-number-format:0%\">abc%</td></tr>"
        "<tr><td style='mso-number-format:\"\\@\"'>$1,000</td><td>$1,000</td><td>z</td></tr></table></body></html>",
        std::nullopt};
    t.history.undo_stack.clear();
    paste_at(s, "D1");
    EXPECT_EQ(text_in(t, "D1"), "0.25");
    EXPECT_EQ(text_in(t, "E1"), "0.25");
    EXPECT_EQ(text_in(t, "F1"), "abc%");
    EXPECT_EQ(text_in(t, "D2"), "$1,000");
    EXPECT_EQ(text_in(t, "E2"), "1000");
    EXPECT_TRUE(bold_at(t, "D1"));
    EXPECT_EQ(code_at(t, "E1"), "0%");
    EXPECT_EQ(flag_at(t, "D2"), 1);
    EXPECT_EQ(flag_at(t, "E2"), 0);  // the block's flags are the table's
    EXPECT_FLOAT_EQ(t.view.row_heights.at(0), 30.0f);
    EXPECT_FALSE(t.view.row_heights.count(1));
    EXPECT_FLOAT_EQ(t.view.col_widths[3], 90.0f);
    EXPECT_FLOAT_EQ(t.view.col_widths[4], 120.0f);
    EXPECT_TRUE(t.format.merges->empty() || !t.format.merges->merge_at(1, 3));
    EXPECT_EQ(kinds(t), (std::vector<HistoryKind>{HistoryKind::Cells, HistoryKind::Style, HistoryKind::RowHeights,
                                                  HistoryKind::ColWidths}));
    // The sizes acted once; the last copy's snapshot is unchanged.
    EXPECT_TRUE(t.clip.pending_row_heights.empty());
    EXPECT_TRUE(t.clip.pending_col_widths.empty());
    ASSERT_TRUE(t.clip.clipboard_styles);
    ASSERT_EQ(t.clip.clipboard_styles->cells.size(), styles_before.size());
    EXPECT_TRUE(t.clip.clipboard_styles->cells[0]);
    ASSERT_TRUE(t.clip.clipboard_type_flags);
    EXPECT_EQ(t.clip.clipboard_type_flags->flags[0], 1);

    t.undo();  // widths
    t.undo();  // heights
    EXPECT_FLOAT_EQ(t.view.col_widths[3], 80.0f);
    EXPECT_FALSE(t.view.row_heights.count(0));
    t.undo();  // styles and flags
    EXPECT_EQ(flag_at(t, "E2"), 1);
    EXPECT_FALSE(style_at(t, "D1"));
}

// Texts this sheet keeps as texts ("1,234" typed is no number here) are
// copied and pasted as they are, on the same sheet and on another one: a
// copy of ours is no foreign text to read numbers from.
TEST(ClipboardPaste, OwnCopyLandsItsTextsAsTyped) {
    TypedSheet s;
    DataTable& t = s.table;
    const std::vector<std::string> typed = {"1,234", "$1,000", "(5)", "1 234", "12%"};
    for (std::size_t i = 0; i < typed.size(); ++i) s.type(std::string(1, static_cast<char>('A' + i)) + "1", typed[i]);
    drain(*s.queue, t);
    ASSERT_EQ(s.shown("ISTEXT(A1)"), "TRUE");
    copy(s, "A1", "E1");
    paste_at(s, "A3");
    TypedSheet other;
    other.queue->clipboard = s.queue->clipboard;
    paste_at(other, "A1");
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::string col(1, static_cast<char>('A' + i));
        EXPECT_EQ(text_in(t, col + "3"), typed[i]);
        EXPECT_EQ(value_in(t, col + "3"), value_in(t, col + "1")) << typed[i];
        EXPECT_EQ(text_in(other.table, col + "1"), typed[i]);
    }
    EXPECT_EQ(s.shown("ISTEXT(A3)"), "TRUE");
}

// A browser's table of percentages: each cell stores the number typed
// divided by 100 (reference: Python's Decimal), not the nearest double of
// the division, which the formula bar would show as 0.011000000000000001.
TEST(ClipboardPaste, ForeignPercentagesStoreTheNumberTyped) {
    TypedSheet s;
    DataTable& t = s.table;
    struct Case {
        const char* field;
        const char* stored;
        const char* code;
    };
    const Case cases[] = {
        {"1.1%", "0.011", "0.0%"},     {"33.3%", "0.333", "0.0%"},        {"-12.5%", "-0.125", "0.0%"},
        {"150%", "1.5", "0%"},         {"0.07%", "0.0007", "0.00%"},      {"1,250.5%", "12.505", "0.0%"},
        {"007%", "0.07", "0%"},        {"12.50%", "0.125", "0.00%"},      {"0%", "0", "0%"},
    };
    std::string text, html = "<table><tr>";
    for (const Case& c : cases) {
        if (!text.empty()) text += '\t';
        text += c.field;
        html += std::string("<td>") + c.field + "</td>";
    }
    html += "</tr></table>";
    s.queue->clipboard = ui::ClipboardItem{text, html, std::nullopt};
    paste_at(s, "A1");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string cell = std::string(1, static_cast<char>('A' + i)) + "1";
        EXPECT_EQ(text_in(t, cell), cases[i].stored) << cases[i].field;
        EXPECT_EQ(code_at(t, cell), cases[i].code) << cases[i].field;
    }
    EXPECT_EQ(s.shown("IF(B1=0.333,\"same\",\"differs\")"), "same");
}

// Plain text with spaces between digits: a space groups thousands only as
// a comma does, in threes; other runs of digits stay the text pasted.
TEST(ClipboardPaste, SpacedDigitsReadAsThousandsOnlyInThrees) {
    TypedSheet s;
    DataTable& t = s.table;
    s.queue->clipboard = ui::ClipboardItem{"12 34\t1 2 3\t1 234\t10\u00A0000.5\t555 1234", std::nullopt, std::nullopt};
    paste_at(s, "A1");
    EXPECT_EQ(text_in(t, "A1"), "12 34");
    EXPECT_EQ(text_in(t, "B1"), "1 2 3");
    EXPECT_EQ(text_in(t, "C1"), "1234");
    EXPECT_EQ(text_in(t, "D1"), "10000.5");
    EXPECT_EQ(text_in(t, "E1"), "555 1234");
}

// On a sheet whose rows came from a file into memory, Delete hides the
// file's texts; a paste over them and its Undo leave them hidden, for a
// small paste and for one large enough to be undone as a batch.
TEST(ClipboardPaste, UndoOverDeletedLoadedRowsLeavesThemEmpty) {
    for (int n : {10, 1100}) {
        KeySheet s;
        DataTable& t = s.table;
        auto d = std::make_shared<Dataset>();
        d->column_names = {"n"};
        for (int i = 0; i < n; ++i) d->rows.push_back({"v" + std::to_string(i)});  // A2 down
        d->total_rows = d->rows.size();
        d->first_window_row = 1;
        t.load_dataset(d);
        ASSERT_FALSE(t.is_data_view());
        const std::string last = "A" + std::to_string(n + 1);
        select(t, "A2", last);
        s.press("delete");
        drain(*s.queue, t);
        ASSERT_EQ(t.cell_input_text(5, 0), "");
        std::string pasted;
        for (int i = 0; i < n; ++i) pasted += "p\n";
        s.queue->clipboard = ui::ClipboardItem{pasted, std::nullopt, std::nullopt};
        s.cursor_on("A2");
        s.press("ctrl-v");
        drain(*s.queue, t);
        ASSERT_EQ(t.cell_input_text(5, 0), "p");
        s.press("ctrl-z");
        drain(*s.queue, t);
        for (const Cell c : {at("A2"), at("A6"), at(last)}) {
            EXPECT_EQ(t.cell_input_text(c.row, c.col), "") << n << " rows, " << name_of(c);
            EXPECT_EQ(t.stored_value_text(c.row, c.col), "") << n << " rows, " << name_of(c);
        }
        // A second undo takes the Delete back: the file's texts show.
        s.press("ctrl-z");
        drain(*s.queue, t);
        EXPECT_EQ(t.cell_input_text(5, 0), "v4") << n;
    }
}

// A one-column copy whose last cells are empty: they empty the cells they
// land on, as the empty cells of a wider copy do, and Undo brings those
// cells' texts back.
TEST(ClipboardPaste, ACopysEmptyLastCellsEmptyTheirTargets) {
    for (const int last : {3, 4}) {
        KeySheet s;
        DataTable& t = s.table;
        s.column('A', {"a", "b"});
        s.column('C', {"x", "y", "old3", "old4"});
        select(t, "A1", "A" + std::to_string(last));
        s.press("ctrl-c");
        s.cursor_on("C1");
        s.press("ctrl-v");
        drain(*s.queue, t);
        std::vector<std::string> pasted;
        for (int r = 1; r <= 4; ++r) pasted.push_back(text_in(t, "C" + std::to_string(r)).value_or("-"));
        EXPECT_EQ(pasted, (std::vector<std::string>{"a", "b", "", last == 4 ? "" : "old4"})) << last;
        s.press("ctrl-z");
        drain(*s.queue, t);
        EXPECT_EQ(text_in(t, "C3"), "old3");
        EXPECT_EQ(text_in(t, "C4"), "old4");

        // Paste Special of the same copy: its values, the empty ones too.
        s.cursor_on("C1");
        t.paste_special();
        drain(*s.queue, t);
        EXPECT_EQ(text_in(t, "C3"), "") << last;
        EXPECT_EQ(text_in(t, "C4"), last == 4 ? "" : "old4");
    }
}

TEST(ClipboardPaste, WhatPastesNothing) {
    TypedSheet s;
    DataTable& t = s.table;
    s.queue->clipboard = ui::ClipboardItem{"", std::string("<table><tr><td>x</td></tr></table>"), std::nullopt};
    paste_at(s, "A1");
    EXPECT_TRUE(t.history.undo_stack.empty());
    s.queue->clipboard.reset();
    paste_at(s, "A1");
    EXPECT_TRUE(t.history.undo_stack.empty());

    // A view-only sheet refuses.
    s.queue->clipboard = ui::ClipboardItem{"a", std::nullopt, std::nullopt};
    t.edit.view_only = true;
    paste_at(s, "A1");
    EXPECT_TRUE(t.edit.read_only_notice);
    EXPECT_EQ(text_in(t, "A1"), std::nullopt);
    t.edit.view_only = false;

    // Past the last 32-bit row: refused whole, with the operation's name.
    s.queue->clipboard = ui::ClipboardItem{"a\nb", std::nullopt, std::nullopt};
    t.view.cursor = Cell{std::numeric_limits<uint32_t>::max(), 0};
    t.view.selection_anchor.reset();
    t.paste();
    EXPECT_TRUE(t.content.cell_texts->empty());
    ASSERT_TRUE(t.clip.paste_notice);
    EXPECT_EQ(t.clip.paste_notice->rfind("paste_text:", 0), 0u);
    t.view.cursor = Cell{std::numeric_limits<uint32_t>::max() - 1, 0};
    t.paste();
    EXPECT_EQ(t.content.cell_texts->size(), 2u);
    EXPECT_FALSE(t.clip.paste_notice);
}

TEST(ClipboardPaste, EveryWrittenCellReachesASharedWorkbook) {
    TypedSheet s;
    DataTable& t = s.table;
    std::vector<std::pair<Cell, std::optional<std::string>>> sent;
    t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                   const std::optional<std::string>& text) { sent.emplace_back(Cell{row, col}, text); };
    t.collab.collab_sheet_id = std::array<uint8_t, 16>{};
    s.queue->clipboard = ui::ClipboardItem{"1\t\n=A1", std::nullopt, std::nullopt};
    paste_at(s, "B2");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, at("B2"));
    EXPECT_EQ(sent[0].second, "1");
    EXPECT_EQ(sent[1].first, at("C2"));
    EXPECT_EQ(sent[2].second, "=A1");
}

TEST(PasteSpecial, ValuesOfOwnCopyElseFieldsWithoutTheirEquals) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('A', {"1", "2", "3", "=SUM(A1:A3)"});
    drain(*s.queue, t);
    copy(s, "A4", "A4");
    cursor_on(t, "C1");
    t.paste_special();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "C1"), "6");

    // A text of ours is its own value: "1,234" typed stays that text.
    s.type("B1", "1,234");
    s.type("B2", "=B1");
    drain(*s.queue, t);
    copy(s, "B1", "B2");
    cursor_on(t, "F1");
    t.paste_special();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "F1"), "1,234");
    EXPECT_EQ(text_in(t, "F2"), "1,234");

    s.queue->clipboard = ui::ClipboardItem{"=SUM(A1:A3)\t=B1\t==x", std::nullopt, std::nullopt};
    cursor_on(t, "C2");
    t.paste_special();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "C2"), "SUM(A1:A3)");
    EXPECT_EQ(text_in(t, "D2"), "B1");
    EXPECT_EQ(text_in(t, "E2"), "=x");
}

TEST(ClipboardPaste, ValuesARuleWouldRefuseAreFlagged) {
    TypedSheet s;
    DataTable& t = s.table;
    ValidationRule rule;
    rule.range = formula::CellRange{1, 1, 1, 1};
    rule.kind = "whole";
    rule.operator_ = "between";
    rule.formula1 = "1";
    rule.formula2 = "9";
    rule.error_style = "stop";
    add_validation_rule(t, rule);
    s.queue->clipboard = ui::ClipboardItem{"abc", std::nullopt, std::nullopt};
    paste_at(s, "B2");
    EXPECT_EQ(text_in(t, "B2"), "abc");
    EXPECT_TRUE(editing_state(t).validation.flagged->count(at("B2")));
    s.queue->clipboard = ui::ClipboardItem{"5", std::nullopt, std::nullopt};
    paste_at(s, "B2");
    EXPECT_EQ(text_in(t, "B2"), "5");
    EXPECT_FALSE(editing_state(t).validation.flagged->count(at("B2")));
    // A formula or an empty field pasted over a marked value takes the mark
    // away, as typing them there does.
    for (const auto& [clip, at_cell] : {std::pair{"=2+3", "B2"}, std::pair{"x\t", "A2"}}) {
        SCOPED_TRACE(clip);
        s.queue->clipboard = ui::ClipboardItem{"abc", std::nullopt, std::nullopt};
        paste_at(s, "B2");
        ASSERT_TRUE(editing_state(t).validation.flagged->count(at("B2")));
        s.queue->clipboard = ui::ClipboardItem{clip, std::nullopt, std::nullopt};
        paste_at(s, at_cell);
        EXPECT_NE(text_in(t, "B2"), "abc");
        EXPECT_FALSE(editing_state(t).validation.flagged->count(at("B2")));
    }
}

TEST(ClipboardPaste, DataViewKeepsItsDataCells) {
    TypedSheet s;
    DataTable& t = s.table;
    t.load_dataset(dataset_over(make_source(true), true));
    drain(*s.queue, t);
    ASSERT_TRUE(t.is_data_view());
    // One literal on a data cell refuses the whole paste.
    s.queue->clipboard = ui::ClipboardItem{"=1+1\tx", std::nullopt, std::nullopt};
    cursor_on(t, "A2");
    t.paste();
    EXPECT_TRUE(t.edit.read_only_notice);
    EXPECT_EQ(text_in(t, "A2"), std::nullopt);
    EXPECT_EQ(text_in(t, "B2"), std::nullopt);
    // Past the data set's columns a literal lands.
    t.edit.read_only_notice = false;
    s.queue->clipboard = ui::ClipboardItem{"x", std::nullopt, std::nullopt};
    cursor_on(t, "F2");
    t.paste();
    EXPECT_FALSE(t.edit.read_only_notice);
    EXPECT_EQ(text_in(t, "F2"), "x");
}

}  // namespace
}  // namespace datatable::testing
