// Formatting the selection: the change over cells, whole rows and columns,
// borders framing the selection, decimals counted from typed texts, row
// heights, the style sheet's limit, and the one Style step's undo and redo.
#include "datatable/data_table.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"
#include "sheetcore/numfmt.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace datatable::testing {
namespace {

using sheetcore::BorderKind;
using sheetcore::StyleChange;
using K = StyleChange::Kind;
using L = sheetcore::BorderLineStyle;
using E = sheetcore::BorderEntry::Edge;

const sheetcore::Style* style_of(const DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    return t.format.style_sheet->style(effective_style_id(t.format, c.row, c.col));
}

sheetcore::Font font_of(const DataTable& t, std::string_view a1) {
    const sheetcore::Style* s = style_of(t, a1);
    const sheetcore::Font* f = s ? t.format.style_sheet->font(s->font) : nullptr;
    return f ? *f : sheetcore::default_style_font();
}

std::array<L, 4> sides_of(const DataTable& t, std::string_view a1) {
    const sheetcore::Style* s = style_of(t, a1);
    const sheetcore::BorderEntry* b = s ? t.format.style_sheet->border(s->border) : nullptr;
    return b ? b->edges : std::array<L, 4>{};
}

std::string code_of(const DataTable& t, std::string_view a1) {
    const sheetcore::Style* s = style_of(t, a1);
    return *t.format.style_sheet->number_format(s ? s->number_format : 0);
}

std::map<std::pair<uint64_t, uint64_t>, uint16_t> own_ids(const DataTable& t) {
    std::map<std::pair<uint64_t, uint64_t>, uint16_t> out;
    for (const auto& [c, id] : *t.format.cell_styles) out.emplace(std::pair{c.row, c.col}, id);
    return out;
}

// Bold as the key passes it: the negation of the cursor cell's flag.
void bold_key(DataTable& t) {
    const Cell c = *t.view.cursor;
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, !font_of(t, name_of(c)).bold));
}

TEST(StyleSelection, BoldFollowsTheCursorCellAndUndoesAsOneStep) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "1");
    s.type("B2", "two");
    select(t, "A1", "A1");
    bold_key(t);
    ASSERT_TRUE(font_of(t, "A1").bold);
    const auto bold_a1 = own_ids(t);

    // From the bold cursor cell every cell of the selection ends not bold.
    select(t, "C3", "A1");
    const size_t steps = t.history.undo_stack.size();
    bold_key(t);
    for (const char* a1 : {"A1", "B1", "C1", "B2", "C3"}) EXPECT_FALSE(font_of(t, a1).bold) << a1;
    EXPECT_TRUE(t.format.cell_styles->empty());
    // From a plain cursor cell all become bold.
    select(t, "A1", "C3");
    bold_key(t);
    for (const char* a1 : {"A1", "B1", "C1", "B2", "C3"}) EXPECT_TRUE(font_of(t, a1).bold) << a1;
    EXPECT_EQ(t.format.cell_styles->size(), 9u);
    EXPECT_EQ(t.history.undo_stack.size(), steps + 2);
    EXPECT_EQ(t.history.undo_stack.back().kind, HistoryKind::Style);

    const auto all_bold = own_ids(t);
    const auto sheet_after = t.format.style_sheet;
    t.undo();
    EXPECT_TRUE(t.format.cell_styles->empty());
    t.undo();
    EXPECT_EQ(own_ids(t), bold_a1);
    EXPECT_TRUE(font_of(t, "A1").bold);
    t.redo();
    t.redo();
    EXPECT_EQ(own_ids(t), all_bold);
    EXPECT_EQ(t.format.style_sheet, sheet_after);
    EXPECT_TRUE(t.history.redo_stack.empty());
    // The texts are untouched.
    EXPECT_EQ(text_in(t, "B2"), "two");
}

// A selection of several ranges (Ctrl and a drag) formats every one of
// them, not the last alone: bold, borders framing each range, a number
// format with the text flag, decimals counted once for a cell in two
// ranges, and Clear Formats; each one Style step, undone and redone whole.
TEST(StyleSelection, EveryRangeOfAMultiRangeSelectionTakesTheChange) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('A', {"1.5", "2", "3"});
    s.column('C', {"4", "5", "6"});
    // A1:A2 added with Ctrl, then the drag over C2:C3.
    t.view.extra_ranges = {formula::CellRange{1, 0, 0, 0}};
    select(t, "C2", "C3");
    const auto inside = {"A1", "A2", "C2", "C3"};
    const auto outside = {"A3", "B1", "B2", "C1"};

    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    for (const char* a1 : inside) EXPECT_TRUE(font_of(t, a1).bold) << a1;
    for (const char* a1 : outside) EXPECT_FALSE(font_of(t, a1).bold) << a1;
    const auto bold = own_ids(t);

    t.apply_style_to_selection(StyleChange::border_preset(BorderKind::Outer));
    // Sides in the order left, right, top, bottom: each range is its own frame.
    EXPECT_EQ(sides_of(t, "A1"), (std::array<L, 4>{L::Thin, L::Thin, L::Thin, L::None}));
    EXPECT_EQ(sides_of(t, "A2"), (std::array<L, 4>{L::Thin, L::Thin, L::None, L::Thin}));
    EXPECT_EQ(sides_of(t, "C2"), (std::array<L, 4>{L::Thin, L::Thin, L::Thin, L::None}));
    EXPECT_EQ(sides_of(t, "A3"), (std::array<L, 4>{}));

    t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.00")), false);
    for (const char* a1 : inside) EXPECT_EQ(code_of(t, a1), "0.00") << a1;
    EXPECT_EQ(t.styled_cell(1, 0), "2.00");
    EXPECT_EQ(code_of(t, "A3"), "General");
    t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("@")), true);
    for (const char* a1 : inside) EXPECT_EQ(t.format.cell_type_flags->count(at(a1)), 1u) << a1;
    EXPECT_EQ(t.format.cell_type_flags->count(at("A3")), 0u);

    t.clear_formats();
    for (const char* a1 : inside) EXPECT_FALSE(font_of(t, a1).bold) << a1;
    EXPECT_TRUE(t.format.cell_styles->empty());
    const size_t steps = t.history.undo_stack.size();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) t.undo();
        EXPECT_EQ(own_ids(t), bold) << round;
        for (int i = 0; i < 4; ++i) t.redo();
        EXPECT_TRUE(t.format.cell_styles->empty()) << round;
        EXPECT_EQ(t.history.undo_stack.size(), steps);
    }

    // Ranges that overlap: the shared cell counts its decimals once.
    t.view.extra_ranges = {formula::CellRange{0, 0, 1, 0}};
    select(t, "A1", "A3");
    t.apply_style_to_selection(StyleChange::plain(K::MoreDecimals));
    EXPECT_EQ(code_of(t, "A1"), "0.00");
    EXPECT_EQ(code_of(t, "A2"), "0.0");
}

TEST(StyleSelection, CellsAgainstTheirColumnStyle) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("B2", "x");
    // Column B italic, column C bold, as whole columns.
    t.pointer.whole_cols_selected = true;
    select(t, "B1", "B1");
    t.apply_style_to_selection(StyleChange::with_flag(K::Italic, true));
    select(t, "C1", "C1");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    t.pointer.whole_cols_selected = false;
    EXPECT_EQ(t.format.col_styles->size(), 2u);
    EXPECT_TRUE(t.format.cell_styles->empty());

    // Bold on a plain cell of the italic column gives bold italic.
    select(t, "B2", "B2");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    EXPECT_TRUE(font_of(t, "B2").bold);
    EXPECT_TRUE(font_of(t, "B2").italic);
    EXPECT_TRUE(font_of(t, "B3").italic);
    EXPECT_FALSE(font_of(t, "B3").bold);

    // Bold off on a plain cell of the bold column shows it not bold: the
    // cell keeps the default style under an id of its own.
    select(t, "C5", "C5");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, false));
    EXPECT_FALSE(font_of(t, "C5").bold);
    EXPECT_TRUE(font_of(t, "C6").bold);
    ASSERT_EQ(t.format.cell_styles->count(at("C5")), 1u);
    const uint16_t plain = t.format.cell_styles->at(at("C5"));
    EXPECT_NE(plain, 0);
    EXPECT_EQ(font_of(t, "C5").size, 12.0f);
    t.undo();
    EXPECT_EQ(t.format.cell_styles->count(at("C5")), 0u);
    EXPECT_TRUE(font_of(t, "C5").bold);
    t.redo();
    EXPECT_EQ(t.format.cell_styles->at(at("C5")), plain);
    // Bold off on a cell of a plain column records nothing.
    select(t, "E5", "E5");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, false));
    EXPECT_TRUE(t.history.undo_stack.back().style_cells.empty());
}

TEST(StyleSelection, BordersFrameTheSelection) {
    const L t1 = L::Thin, no = L::None;
    TypedSheet s;
    DataTable& t = s.table;
    // All borders first: Outer then takes the inner lines away.
    select(t, "B2", "D4");
    t.apply_style_to_selection(StyleChange::border_preset(BorderKind::All));
    t.apply_style_to_selection(StyleChange::border_preset(BorderKind::Outer));
    // Sides in the order left, right, top, bottom.
    const std::pair<const char*, std::array<L, 4>> cases[] = {
        {"C3", {no, no, no, no}}, {"B2", {t1, no, t1, no}}, {"D2", {no, t1, t1, no}},
        {"B4", {t1, no, no, t1}}, {"D4", {no, t1, no, t1}}, {"C2", {no, no, t1, no}},
        {"B3", {t1, no, no, no}}, {"C4", {no, no, no, t1}},
    };
    for (const auto& [a1, sides] : cases) EXPECT_EQ(sides_of(t, a1), sides) << a1;
    EXPECT_EQ(t.format.cell_styles->count(at("C3")), 0u);  // no style left at all

    // Inner on one cell clears all four sides.
    select(t, "B2", "B2");
    t.apply_style_to_selection(StyleChange::border_preset(BorderKind::Inner));
    EXPECT_EQ(sides_of(t, "B2"), (std::array<L, 4>{}));
    // Inner on a 2x2 range in a colour: only the shared edges.
    const sheetcore::Rgba red{1, 0, 0, 1};
    select(t, "F1", "G2");
    t.apply_style_to_selection(StyleChange::border_with(BorderKind::Inner, 2, red));
    EXPECT_EQ(sides_of(t, "F1"), (std::array<L, 4>{no, L::Medium, no, L::Medium}));
    EXPECT_EQ(sides_of(t, "G2"), (std::array<L, 4>{L::Medium, no, L::Medium, no}));

    // Whole rows: Outer draws all four sides of each row, Inner none.
    t.pointer.whole_rows_selected = true;
    select(t, "A7", "A8");
    t.apply_style_to_selection(StyleChange::border_preset(BorderKind::Outer));
    EXPECT_EQ(sides_of(t, "E7"), (std::array<L, 4>{t1, t1, t1, t1}));
    EXPECT_EQ(sides_of(t, "E8"), (std::array<L, 4>{t1, t1, t1, t1}));
    t.apply_style_to_selection(StyleChange::border_preset(BorderKind::Inner));
    EXPECT_EQ(sides_of(t, "E7"), (std::array<L, 4>{}));
    EXPECT_TRUE(t.format.row_styles->empty());
}

TEST(StyleSelection, DecimalsOfGeneralFormulaCellsCountTheShownValue) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "1.23");
    s.type("B1", "=A1*1.5");
    s.type("C1", "=PI()");
    s.type("D1", "1.23456");
    drain(*s.queue, t);
    ASSERT_EQ(value_in(t, "B1"), "1.845");
    const struct {
        const char* cell;
        K kind;
        const char* code;
    } cases[] = {
        {"B1", K::MoreDecimals, "0.0000"},
        {"B1", K::FewerDecimals, "0.00"},
        {"D1", K::MoreDecimals, "0.000000"},
    };
    for (const auto& c : cases) {
        select(t, c.cell, c.cell);
        t.apply_style_to_selection(StyleChange::plain(c.kind));
        EXPECT_EQ(code_of(t, c.cell), c.code) << c.cell;
        t.undo();
    }
    // "=PI()" has no point in its source; its value has many decimals.
    select(t, "C1", "C1");
    t.apply_style_to_selection(StyleChange::plain(K::FewerDecimals));
    const size_t shown = sheetcore::typed_decimal_places(value_in(t, "C1"));
    ASSERT_GT(shown, 2u);
    EXPECT_EQ(code_of(t, "C1"), "0." + std::string(shown - 1, '0'));
}

TEST(StyleSelection, DecimalsOfGeneralCellsCountTheTypedText) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "3.14");
    s.type("A2", "7");
    s.type("A3", "word");
    s.type("B1", "2.5");
    const struct {
        const char* cell;
        K kind;
        const char* code;
    } cases[] = {
        {"A1", K::MoreDecimals, "0.000"}, {"A2", K::FewerDecimals, "0"},
        {"A2", K::MoreDecimals, "0.0"},   {"A3", K::MoreDecimals, "0.0"},
        {"A1", K::FewerDecimals, "0.0"},
    };
    for (const auto& c : cases) {
        select(t, c.cell, c.cell);
        t.apply_style_to_selection(StyleChange::plain(c.kind));
        EXPECT_EQ(code_of(t, c.cell), c.code) << c.cell;
        t.undo();
        EXPECT_EQ(code_of(t, c.cell), "General");
    }
    // A cell with a format of its own steps that format.
    select(t, "B1", "B1");
    t.apply_style_to_selection(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.00")));
    t.apply_style_to_selection(StyleChange::plain(K::MoreDecimals));
    EXPECT_EQ(code_of(t, "B1"), "0.000");
    t.apply_style_to_selection(StyleChange::plain(K::ColorNumbers));
    EXPECT_EQ(code_of(t, "B1"), "[Green]0.000;[Red]-0.000");
    t.apply_style_to_selection(StyleChange::with_flag(K::Currency, false));
    EXPECT_EQ(t.format.cell_styles->count(at("B1")), 0u);
}

// A General cell typed with a negative exponent counts the places its value
// needs: more decimals on 1.5e-3 shows 0.00150, never 0.00.
TEST(StyleSelection, DecimalsOfTypedExponentsCountThePlacesOfTheValue) {
    TypedSheet s;
    DataTable& t = s.table;
    const struct {
        const char* typed;
        K kind;
        const char* code;
        const char* shown;
    } cases[] = {
        {"1.5e-3", K::MoreDecimals, "0.00000", "0.00150"},
        {"1.5e-3", K::FewerDecimals, "0.000", "0.002"},
        {"25E-2", K::MoreDecimals, "0.000", "0.250"},
        {"1.5e3", K::MoreDecimals, "0.00", "1500.00"},
        // Thirty places at most are counted from the text.
        {"1e-400", K::MoreDecimals, "0.0000000000000000000000000000000", "0.0000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        s.type("A1", c.typed);
        select(t, "A1", "A1");
        t.apply_style_to_selection(StyleChange::plain(c.kind));
        EXPECT_EQ(code_of(t, "A1"), c.code) << c.typed;
        EXPECT_EQ(t.styled_cell(0, 0), c.shown) << c.typed;
        t.undo();
    }
}

// More and fewer decimals step the number's own point and zeros: a point or
// a zero in a quoted label, an escape or a currency bracket is left as
// typed, and an exponent code takes its decimals before the "E".
TEST(StyleSelection, DecimalStepsLeaveLabelsAndBracketsAlone) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "12345.678");
    const struct {
        const char* code;
        K kind;
        const char* stepped;
        const char* shown;
    } cases[] = {
        {"\"No.\" 0", K::MoreDecimals, "\"No.\" 0.0", "No. 12345.7"},
        {"\"No.\" 0.0", K::FewerDecimals, "\"No.\" 0", "No. 12346"},
        {"[$SFr.-810] #,##0.00", K::MoreDecimals, "[$SFr.-810] #,##0.000", nullptr},
        {"[$SFr.-810] #,##0.00", K::FewerDecimals, "[$SFr.-810] #,##0.0", nullptr},
        {"0 \"kg.\"", K::MoreDecimals, "0.0 \"kg.\"", nullptr},
        {"\\.0", K::FewerDecimals, "\\.0", nullptr},
        {"0E+00", K::MoreDecimals, "0.0E+00", "1.2E+04"},
        {"0.0E+00", K::FewerDecimals, "0E+00", "1E+04"},
        {"#,##0.00_);[Red](#,##0.00)", K::MoreDecimals, "#,##0.000_);[Red](#,##0.000)", nullptr},
    };
    for (const auto& c : cases) {
        select(t, "A1", "A1");
        t.apply_style_to_selection(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(c.code)));
        t.apply_style_to_selection(StyleChange::plain(c.kind));
        EXPECT_EQ(code_of(t, "A1"), c.stepped) << c.code;
        if (c.shown) EXPECT_EQ(t.styled_cell(0, 0), c.shown) << c.code;
    }
}

TEST(StyleSelection, RowHeightsFollowFontsAndWrappedTexts) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", std::string(100, 'x'));
    select(t, "A1", "A1");
    t.apply_style_to_selection(StyleChange::with_flag(K::WrapText, true));
    // 80 / (12 * 0.55) gives 12 a line, 9 lines of 24.
    EXPECT_FLOAT_EQ(t.view.row_heights.at(0), 216.0f);
    EXPECT_FLOAT_EQ(t.auto_row_height(5), 24.0f);
    select(t, "C4", "C4");
    t.apply_style_to_selection(StyleChange::font_size(20.0f));
    EXPECT_FLOAT_EQ(t.view.row_heights.at(3), 32.0f);

    // With column B hidden, column C is measured at its own width.
    s.type("C1", std::string(100, 'y'));
    t.view.col_widths = {80.0f, 10.0f, 400.0f};
    t.view.visible_cols = {0, 2, 3, 4};
    t.view.hidden_cols = {1};
    select(t, "C1", "C1");
    t.apply_style_to_selection(StyleChange::with_flag(K::WrapText, true));
    // Column C: 400 / 6.6 gives 60 a line, 2 lines; column A still needs 216.
    EXPECT_FLOAT_EQ(t.auto_row_height(0), 216.0f);
    t.view.col_widths[0] = 1000.0f;
    EXPECT_FLOAT_EQ(t.auto_row_height(0), 48.0f);
}

// A data set held in memory: a wrapped record needs its lines, and once
// the user clears it the row fits back to one line.
TEST(StyleSelection, AClearedRecordNeedsNoWrappedLines) {
    TypedSheet s;
    DataTable& t = s.table;
    t.load_dataset(std::make_shared<Dataset>(Dataset::from_rows("t", {"note"}, {{std::string(100, 'x')}})));
    t.view.col_widths = {80.0f};
    select(t, "A2", "A2");
    t.apply_style_to_selection(StyleChange::with_flag(K::WrapText, true));
    EXPECT_FLOAT_EQ(t.view.row_heights.at(1), 216.0f);
    t.clear_selection_contents();
    ASSERT_EQ(t.cell_input_text(1, 0), "");
    t.autofit_row_heights();
    EXPECT_FLOAT_EQ(t.view.row_heights.at(1), 24.0f);
}

TEST(StyleSelection, NothingWithoutACursorOrPastTheStyleLimit) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "1");
    const size_t steps = t.history.undo_stack.size();
    t.view.cursor.reset();
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    EXPECT_EQ(t.history.undo_stack.size(), steps);

    // A full style sheet: the change needing one more style changes nothing.
    auto full = std::make_shared<sheetcore::StyleSheet>();
    for (int i = 0; i < 65535; ++i) {
        sheetcore::Style st;
        st.align = static_cast<uint8_t>(i % 200);
        st.number_format = static_cast<uint16_t>(i / 200 + 1);
        ASSERT_TRUE(full->intern(st));
    }
    t.format.style_sheet = full;
    select(t, "A1", "B2");
    t.apply_style_to_selection(StyleChange::with_flag(K::Locked, true));
    EXPECT_EQ(t.history.undo_stack.size(), steps);
    EXPECT_TRUE(t.format.cell_styles->empty());
    EXPECT_EQ(t.format.style_sheet, full);
    EXPECT_EQ(full->styles().size(), 65535u);
    ASSERT_TRUE(t.edit.style_notice);
    EXPECT_EQ(*t.edit.style_notice, "StyleSheet::intern: the style sheet already holds 65535 distinct entries");
    // A change within the known styles still goes through.
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, false));
    EXPECT_FALSE(t.edit.style_notice);
    EXPECT_EQ(t.history.undo_stack.size(), steps + 1);
}

TEST(StyleSelection, SelectionGrowsOverMergesAndAllColumnsKeepTheSelection) {
    TypedSheet s;
    DataTable& t = s.table;
    auto merges = std::make_shared<sheetcore::MergeMap>();
    merges->add(sheetcore::MergeRange{1, 1, 2, 2});  // B2:C3
    t.format.merges = merges;
    select(t, "A1", "B2");
    t.apply_style_to_selection(StyleChange::with_byte(K::HorizontalAlign, 2));
    EXPECT_EQ(t.format.cell_styles->size(), 9u);  // A1:C3
    EXPECT_EQ(style_of(t, "C3")->align, 2);

    select(t, "E5", "F6");
    t.pointer.whole_rows_selected = true;
    t.apply_style_to_all_columns(StyleChange::font_size(14.0f));
    EXPECT_EQ(t.format.col_styles->size(), t.col_count());
    EXPECT_EQ(font_of(t, "Z9").size, 14.0f);
    EXPECT_EQ(*t.view.cursor, at("F6"));
    EXPECT_EQ(*t.view.selection_anchor, at("E5"));
    EXPECT_TRUE(t.pointer.whole_rows_selected);
    EXPECT_FALSE(t.pointer.whole_cols_selected);
    t.undo();
    EXPECT_TRUE(t.format.col_styles->empty());
}

}  // namespace
}  // namespace datatable::testing
