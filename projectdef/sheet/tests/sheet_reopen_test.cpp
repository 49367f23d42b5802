// One sheet built by typing and by the sheet's own commands, saved as a
// project file and as a workbook and opened again: every cell shows the same
// text and value under the same style, the layout (widths, heights, hidden
// and frozen rows, merges) is the same, and the reopened sheet recalculates
// along its references, its array blocks included.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/keys/tests/key_script.h"
#include "datatable/render/cell_style.h"
#include "platform/xlsx/workbook.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "projectdef/sheet/sheet_record.h"
#include "projectdef/sheet/tests/inline_sheet.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "sheetcore/style_change.h"
#include "sheetcore/validation.h"

namespace projectdef {
namespace {

using datatable::Cell;
using datatable::DataTable;
using sheetcore::StyleChange;
using K = StyleChange::Kind;

struct Typed {
    uint64_t row;
    uint64_t col;
    std::string text;
};

// Column A: numbers, texts with line feeds and quotes, a long text, unicode,
// a number kept as text; B: relative, absolute and block-reading formulas;
// D: an array block; F: a block blocked by the user's text below its anchor.
const std::vector<Typed> kCells = {
    {0, 0, "12.5"},
    {1, 0, "-3"},
    {2, 0, "0.1"},
    {3, 0, "line one\nline \"two\""},
    {4, 0, std::string(400, 'x')},
    {5, 0, "Ünïcødé — 日本語 😀"},
    {6, 0, "'0042"},
    {0, 1, "=A1*2"},
    {1, 1, "=$A$1+A2"},
    {2, 1, "=B1&\"-\"&A6"},
    {3, 1, "=SUM(A1:A3)"},
    {4, 1, "=D3+F2"},
    {0, 3, "=SEQUENCE(3,2)"},
    {0, 5, "=A1:A2*2"},
    {1, 5, "in the way"},
    {0, 7, "merged"},
};
constexpr uint64_t kRows = 10;
constexpr uint64_t kCols = 10;

std::string reopen_color(const std::optional<sheetcore::Rgba>& c) {
    if (!c) return "-";
    std::ostringstream o;
    o << c->r << "/" << c->g << "/" << c->b << "/" << c->a;
    return o.str();
}

// Everything a user sees of a cell, as one line: its texts, value and the
// style the painter resolves for it.
std::string reopen_look(const DataTable& t, uint64_t row, uint64_t col) {
    const datatable::render::CellTextStyle s = datatable::render::resolve_cell_text_style(row, col, t.format);
    const sheetcore::Style style = t.cell_style(row, col);
    std::ostringstream o;
    o << datatable::column_label(col) << row + 1 << " input[" << t.cell_input_text(row, col) << "] value["
      << t.stored_value_text(row, col) << "] shown[" << t.styled_cell(row, col) << "] align " << int(s.align)
      << " valign " << int(s.vertical_align) << " wrap " << s.wrap_text << " comment["
      << (style.comment && *style.comment ? **style.comment : std::string("-")) << "]";
    o << " format[" << *datatable::render::resolve_cell_style(row, col, t.format) << "]";
    o << " font " << (s.font_family && *s.font_family ? **s.font_family : std::string("-")) << " " << s.font_size
      << " " << s.bold << s.italic << s.underline << s.strikethrough << " " << reopen_color(s.font_color);
    o << " fill " << reopen_color(s.fill_color);
    if (s.border.any()) {
        o << " border " << reopen_color(s.border.color) << " ";
        for (uint8_t side : s.border.sides) o << int(side);
    }
    return o.str();
}

// The links as "B3 target [tooltip]", by row and column.
std::vector<std::string> reopen_links(const DataTable& t) {
    std::vector<std::string> out;
    for (const auto& [cell, link] : *t.links.hyperlinks)
        out.push_back(datatable::column_label(cell.col) + std::to_string(cell.row + 1) + " " + link.target + " [" +
                      link.tooltip.value_or("-") + "]");
    std::sort(out.begin(), out.end());
    return out;
}

// The data rows of the first `n` display positions.
std::vector<std::uint64_t> reopen_shown_rows(const DataTable& t, std::uint64_t n) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t p = 0; p < n; ++p) out.push_back(datatable::data_row_at(t.view, p));
    return out;
}

std::string reopen_layout(const DataTable& t) {
    std::ostringstream o;
    o << "widths";
    for (uint64_t c = 0; c < kCols && c < t.view.col_widths.size(); ++c) o << " " << t.view.col_widths[c];
    o << " heights";
    for (uint64_t r = 0; r < kRows; ++r)
        if (auto it = t.view.row_heights.find(r); it != t.view.row_heights.end()) o << " " << r << ":" << it->second;
    o << " hidden";
    for (uint64_t r = 0; r < kRows; ++r)
        if (t.view.hidden_rows.count(r)) o << " " << r;
    o << " frozen " << t.view.frozen_rows << "," << t.view.frozen_cols << " merges";
    for (const sheetcore::MergeRange& m : t.format.merges->ranges())
        o << " " << m.row << "," << m.col << "+" << m.row_span << "x" << m.col_span;
    return o.str();
}

class SheetReopen : public testing::OwnTempDir {
protected:
    SheetReopen() : OwnTempDir("vx-reopen-") {}

    void select(DataTable& t, Cell anchor, Cell cursor) {
        t.pointer.whole_cols_selected = t.pointer.whole_rows_selected = false;
        t.view.selection_anchor = anchor;
        t.view.cursor = cursor;
    }
    void style(DataTable& t, Cell from, Cell to, StyleChange change) {
        select(t, from, to);
        t.apply_style_to_selection(std::move(change));
    }
    // The sheet saved as a workbook named `file`: the file's bytes, and the
    // sheet opened from it again.
    struct SavedWorkbook {
        std::string bytes;
        std::unique_ptr<DataTable> back;
    };
    SavedWorkbook save_and_reopen(DataTable& t, const std::string& file) {
        SavedWorkbook out;
        auto collected = collect_sheet_record(t, {"Data"});
        EXPECT_TRUE(collected) << collected.message();
        if (!collected) return out;
        const auto path = root_ / file;
        EXPECT_TRUE(project_save(testing::one_sheet_project(*collected), path, std::nullopt, std::nullopt));
        std::ifstream in(path, std::ios::binary);
        out.bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto opened = project_open(path.string(), std::nullopt);
        EXPECT_TRUE(opened) << opened.message();
        if (!opened) return out;
        out.back = testing::fresh_sheet();
        restore_sheet(*out.back, opened->sheets.at(0), {"Data", true});
        return out;
    }
    void build(DataTable& t) {
        for (const Typed& c : kCells) ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, c.text)) << c.text;
        ASSERT_EQ(t.stored_value_text(0, 5), "#SPILL!");
        select(t, Cell{0, 0}, Cell{0, 0});
        t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.00")),
                              false);
        style(t, {3, 0}, {3, 0}, StyleChange::with_flag(K::Bold, true));
        style(t, {3, 0}, {3, 0}, StyleChange::with_flag(K::WrapText, true));
        style(t, {3, 0}, {3, 0}, StyleChange::with_color(K::FontColor, sheetcore::Rgba{1.0f, 0.0f, 0.0f, 1.0f}));
        style(t, {3, 0}, {4, 0}, StyleChange::with_color(K::FillColor, sheetcore::Rgba{0.0f, 0.4f, 0.8f, 1.0f}));
        style(t, {1, 1}, {2, 1}, StyleChange::border_preset(sheetcore::BorderKind::All));
        style(t, {0, 1}, {0, 1}, StyleChange::with_byte(K::HorizontalAlign, 2));
        style(t, {5, 0}, {5, 0}, StyleChange::with_text(K::Comment, std::make_shared<const std::string>("a \"note\"\nhere")));
        style(t, {5, 0}, {5, 0}, StyleChange::with_flag(K::Italic, true));
        style(t, {5, 0}, {5, 0}, StyleChange::font_size(16.0f));
        select(t, Cell{0, 7}, Cell{1, 8});
        ASSERT_TRUE(t.merge_selection(datatable::MergeMode::All, true));
        t.set_col_widths({0}, 180.0f);
        t.set_row_heights({3}, 48.0f);
        t.set_freeze(1, 1);
        select(t, Cell{8, 0}, Cell{8, 0});
        t.hide_selected_rows();
    }
    // Plain formulas, a block, and a formula reading a cell of the blocked
    // block, which draws on the next change once its way is free; then undo.
    void edit_and_check(DataTable& b, bool reopened) {
        ASSERT_FALSE(datatable::enter_cell_text(b, 1, 5, ""));
        ASSERT_FALSE(datatable::enter_cell_text(b, 0, 0, "20"));
        EXPECT_EQ(b.stored_value_text(0, 1), "40");
        EXPECT_EQ(b.stored_value_text(1, 1), "17");
        EXPECT_EQ(b.stored_value_text(2, 1), "40-Ünïcødé — 日本語 😀");
        EXPECT_EQ(b.stored_value_text(3, 1), "17.1");
        EXPECT_EQ(b.stored_value_text(0, 5), "40");
        EXPECT_EQ(b.stored_value_text(1, 5), "-6");
        EXPECT_EQ(b.stored_value_text(4, 1), "-1");
        b.undo();
        EXPECT_EQ(b.stored_value_text(0, 0), "12.5");
        EXPECT_EQ(b.stored_value_text(0, 1), "25");
        EXPECT_EQ(b.stored_value_text(0, 5), "25");
        EXPECT_EQ(b.stored_value_text(4, 1), "-1");
        b.undo();
        EXPECT_EQ(b.cell_input_text(1, 5), "in the way");
        // A style step over a loaded style undoes to it; nothing before the
        // load is left to undo.
        const std::vector<std::string> loaded = looks(b);
        style(b, {5, 0}, {6, 1}, StyleChange::with_flag(K::Bold, true));
        EXPECT_NE(looks(b), loaded);
        b.undo();
        EXPECT_EQ(looks(b), loaded);
        if (!reopened) return;
        EXPECT_TRUE(b.history.undo_stack.empty());
        b.undo();
        EXPECT_EQ(looks(b), loaded);
    }
    static std::vector<std::string> looks(const DataTable& t) {
        std::vector<std::string> out;
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) out.push_back(reopen_look(t, r, c));
        return out;
    }
    // Saved to `name` (the extension picks the format), opened and restored.
    std::unique_ptr<DataTable> round_trip(const DataTable& t, const std::string& name) {
        auto back = testing::fresh_sheet();
        auto collected = collect_sheet_record(t, {"Data"});
        EXPECT_TRUE(collected) << collected.message();
        if (!collected) return back;
        const auto path = root_ / name;
        auto written = project_save(testing::one_sheet_project(*collected), path, std::nullopt, std::nullopt);
        EXPECT_TRUE(written) << written.message();
        auto opened = project_open(path.string(), std::nullopt);
        EXPECT_TRUE(opened) << opened.message();
        if (opened) restore_sheet(*back, opened->sheets.at(0), {"Data", name.ends_with(".xlsx")});
        return back;
    }
};

TEST_F(SheetReopen, ARichSheetComesBackCellByCellAndStillRecalculates) {
    for (const std::string name : {"rich.vantor", "rich.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        build(t);
        if (HasFatalFailure()) return;
        auto back = round_trip(t, name);
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) EXPECT_EQ(reopen_look(*back, r, c), reopen_look(t, r, c));
        EXPECT_EQ(reopen_layout(*back), reopen_layout(t));

        // Edits after opening follow the references as they do on the
        // sheet that was saved.
        for (DataTable* sheet : {back.get(), owner.get()}) {
            SCOPED_TRACE(sheet == owner.get() ? "saved" : "reopened");
            edit_and_check(*sheet, sheet == back.get());
        }
    }
}

// Conditional rules of every effect, validation rules, links with and
// without a tooltip, hidden columns and a filter with a chosen value: after
// a project file and a workbook each comes back as the sheet held it.
TEST_F(SheetReopen, RulesLinksHiddenColumnsAndTheFilterComeBack) {
    using formula::Condition;
    using formula::ScaleStop;
    const auto c255 = [](int r, int g, int b) { return sheetcore::Rgba{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; };
    for (const std::string name : {"rules.vantor", "rules.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        const std::vector<Typed> cells = {{0, 0, "name"}, {0, 1, "amount"}, {1, 0, "a \"b\""}, {1, 1, "4"},
                                          {2, 0, "R&D <x>"}, {2, 1, "9"}, {3, 0, "a \"b\""}, {3, 1, "=B2*3"},
                                          {4, 0, "z"}, {4, 1, "1"}};
        for (const Typed& c : cells) ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, c.text));

        datatable::ConditionalRules rules;
        datatable::ConditionalRule scale;
        scale.id = 1;
        scale.range = formula::CellRange{1, 1, 4, 1};
        scale.effect = formula::ColorScaleEffect{{{ScaleStop{ScaleStop::Min}, c255(255, 0, 0)},
                                                  {ScaleStop{ScaleStop::Percentile, 50}, c255(255, 255, 0)},
                                                  {ScaleStop{ScaleStop::Max}, c255(0, 128, 0)}}};
        rules.push_back(scale);
        datatable::ConditionalRule between;
        between.id = 2;
        between.range = formula::CellRange{1, 1, 4, 1};
        between.condition.kind = Condition::Between;
        between.condition.lo = 2;
        between.condition.hi = 8.5;
        between.effect = formula::SolidEffect{c255(0, 0, 255), c255(255, 255, 255), true, false};
        between.stop_if_true = true;
        rules.push_back(between);
        datatable::ConditionalRule contains;
        contains.id = 3;
        contains.range = formula::CellRange{1, 0, 4, 0};
        contains.condition.kind = Condition::TextContains;
        contains.condition.text = "\"b\"";
        contains.effect = formula::SolidEffect{std::nullopt, c255(128, 0, 128), false, true};
        rules.push_back(contains);
        t.install_conditional_rules(std::make_shared<const datatable::ConditionalRules>(rules));

        datatable::ValidationRule list;
        list.range = formula::CellRange{1, 0, 4, 0};
        list.kind = "list";
        list.formula1 = "a,b,z";
        datatable::ValidationRule whole;
        whole.range = formula::CellRange{1, 1, 4, 1};
        whole.kind = "whole";
        whole.operator_ = "between";
        whole.formula1 = "0";
        whole.formula2 = "100";
        datatable::set_validation_rules(t, {list, whole});
        t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{0, 0, "https://example.com/a?b=1&c=2", "the \"site\""},
                                                                  {4, 0, "#B3", std::nullopt}});
        select(t, Cell{0, 3}, Cell{0, 4});
        t.hide_selected_cols();
        select(t, Cell{0, 0}, Cell{0, 1});
        t.create_filter();
        auto columns = std::make_shared<std::map<std::uint64_t, datatable::ColumnFilter>>(*t.filter.columns);
        (*columns)[0].chosen = std::set<std::string>{"name", "a \"b\"", "z"};
        t.filter.columns = columns;
        t.rebuild_visible_rows();
        ASSERT_EQ(reopen_shown_rows(t, 4), (std::vector<std::uint64_t>{0, 1, 3, 4}));

        auto back = round_trip(t, name);
        EXPECT_EQ(*back->conditional.conditional_rules, *t.conditional.conditional_rules);
        EXPECT_EQ(*datatable::editing_state(*back).validation.rules, *datatable::editing_state(t).validation.rules);
        EXPECT_EQ(reopen_links(*back), reopen_links(t));
        EXPECT_EQ(back->view.hidden_cols, t.view.hidden_cols);
        EXPECT_EQ(back->view.visible_rows, t.view.visible_rows);
        EXPECT_EQ(back->filter.filter_enabled, t.filter.filter_enabled);
        EXPECT_EQ(*back->filter.filter_cols, *t.filter.filter_cols);
        for (uint64_t r = 0; r < 5; ++r)
            for (uint64_t c = 0; c < 5; ++c) EXPECT_EQ(reopen_look(*back, r, c), reopen_look(t, r, c));
    }
}

// A file loaded into a sheet, with formulas typed beside its texts: after a
// project file and a workbook its texts that read like formulas, signs or an
// apostrophe still show and read as the texts they were, the typed formulas
// and texts are as they were typed, and the formulas beside recalculate to
// the same answers.
TEST_F(SheetReopen, ALoadedFilesTextsStayTextsBesideTypedOnes) {
    const std::vector<std::string> texts = {"=1+2", "=A1", "+3", "-4", "@x", "'x", "=", "plain"};
    {
        std::ofstream out(root_ / "imp.csv", std::ios::binary);
        out << "t,u\n";
        for (const std::string& text : texts) out << text << ",v\n";
    }
    const uint64_t rows = texts.size() + 1;
    for (const std::string name : {"imp.vantor", "imp.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        auto loaded = datatable::load_file(root_ / "imp.csv", 1 << 20);
        ASSERT_TRUE(loaded) << loaded.message();
        ASSERT_FALSE(loaded->lazy_source);
        t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(*loaded)));
        for (uint64_t r = 1; r < rows; ++r) {
            const std::string a = "A" + std::to_string(r + 1);
            ASSERT_FALSE(datatable::enter_cell_text(t, r, 3, "=ISTEXT(" + a + ")"));
            ASSERT_FALSE(datatable::enter_cell_text(t, r, 4, "=LEN(" + a + ")"));
        }
        // Typed beside: a formula, texts after an apostrophe, a sign.
        const std::vector<std::string> typed = {"=1+2", "'=1+2", "'x", "+3", "'@x"};
        for (uint64_t r = 0; r < typed.size(); ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r + 1, 5, typed[r]));
        ASSERT_EQ(t.cell_input_text(1, 0), "=1+2");
        ASSERT_EQ(t.stored_value_text(1, 4), "4");

        // The loaded texts show as they read.
        EXPECT_EQ(t.stored_value_text(1, 0), "=1+2");
        EXPECT_EQ(t.stored_value_text(2, 0), "=A1");
        auto back = round_trip(t, name);
        for (uint64_t r = 0; r < rows; ++r) {
            for (uint64_t c = 0; c < 7; ++c) {
                SCOPED_TRACE(datatable::column_label(c) + std::to_string(r + 1));
                // A loaded text the sheet would take for a formula comes
                // back as a user types such a text, and shows as that does.
                const std::string input = t.cell_input_text(r, c);
                const bool quoted = c < 3 && !input.empty() && input.front() == '=';
                EXPECT_EQ(back->cell_input_text(r, c), quoted ? "'" + input : input);
                auto typed = testing::fresh_sheet();
                if (quoted) ASSERT_FALSE(datatable::enter_cell_text(*typed, 0, 0, "'" + input));
                EXPECT_EQ(back->stored_value_text(r, c), quoted ? typed->stored_value_text(0, 0) : t.stored_value_text(r, c));
                EXPECT_EQ(back->styled_cell(r, c), quoted ? typed->styled_cell(0, 0) : t.styled_cell(r, c));
            }
        }
        // The formulas beside the texts read them as texts when they
        // recalculate after an edit.
        ASSERT_FALSE(datatable::enter_cell_text(*back, 1, 1, "w"));
        for (uint64_t r = 1; r < rows; ++r) {
            SCOPED_TRACE(texts[r - 1]);
            EXPECT_EQ(back->stored_value_text(r, 3), t.stored_value_text(r, 3));
            EXPECT_EQ(back->stored_value_text(r, 4), t.stored_value_text(r, 4));
        }
        EXPECT_EQ(back->stored_value_text(1, 5), "3");
        EXPECT_EQ(back->cell_input_text(1, 5), "=1+2");
    }
}

// A CSV file opened as a project: its texts that begin with "=" are texts,
// shown and read as a user typed them after an apostrophe, never formulas.
TEST_F(SheetReopen, ACsvOpenedAsAProjectKeepsItsFormulaLikeTextsAsTexts) {
    {
        std::ofstream out(root_ / "in.csv", std::ios::binary);
        out << "t,n\n=1+2,1\n=,2\n\"=SUM(B2:B3)\",3\n";
    }
    auto opened = project_open((root_ / "in.csv").string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto back = testing::fresh_sheet();
    restore_sheet(*back, opened->sheets.at(0), {"Data", false});
    uint64_t first = 0;
    while (first < 4 && back->cell_input_text(first, 0) != "'=1+2") ++first;
    ASSERT_LT(first, 4u) << "the first data row";
    const std::string texts[] = {"=1+2", "=", "=SUM(B2:B3)"};
    for (uint64_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        const uint64_t r = first + i;
        EXPECT_EQ(back->cell_input_text(r, 0), "'" + texts[i]);
        auto typed = testing::fresh_sheet();
        ASSERT_FALSE(datatable::enter_cell_text(*typed, 0, 0, "'" + texts[i]));
        EXPECT_EQ(back->stored_value_text(r, 0), typed->stored_value_text(0, 0));
        const std::string a = "A" + std::to_string(r + 1);
        ASSERT_FALSE(datatable::enter_cell_text(*back, r, 3, "=LEN(" + a + ")&ISTEXT(" + a + ")"));
        EXPECT_EQ(back->stored_value_text(r, 3), std::to_string(texts[i].size()) + "TRUE");
    }
}

// Styles of whole columns and rows, a cell formatted as text before a
// number is typed into it, dates and percentages under their formats: after
// a project file and a workbook each cell looks as it did and the text stays
// a text.
TEST_F(SheetReopen, WholeRowAndColumnStylesAndTextFormatsComeBack) {
    for (const std::string name : {"axes.vantor", "axes.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        select(t, Cell{0, 2}, Cell{0, 2});
        t.pointer.whole_cols_selected = true;
        t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
        select(t, Cell{5, 0}, Cell{5, 0});
        t.pointer.whole_rows_selected = true;
        t.apply_style_to_selection(StyleChange::with_color(K::FillColor, sheetcore::Rgba{1.0f, 1.0f, 0.0f, 1.0f}));
        select(t, Cell{1, 0}, Cell{1, 0});
        t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("@")), true);
        const std::vector<Typed> cells = {{0, 0, "when"}, {1, 0, "007"},   {2, 0, "2024-03-05"}, {3, 0, "0.125"},
                                          {0, 2, "bold"}, {5, 2, "both"}, {5, 4, "row"},        {2, 1, "=A4*2"}};
        for (const Typed& c : cells) ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, c.text));
        select(t, Cell{2, 0}, Cell{2, 0});
        t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("yyyy-mm-dd")),
                              false);
        select(t, Cell{3, 0}, Cell{3, 1});
        t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.0%")), false);
        ASSERT_EQ(t.styled_cell(3, 0), "12.5%");

        auto back = round_trip(t, name);
        for (uint64_t r = 0; r < 8; ++r)
            for (uint64_t c = 0; c < 6; ++c) EXPECT_EQ(reopen_look(*back, r, c), reopen_look(t, r, c));
        // Formulas read the same of the cell under the text format and of
        // the percentage on both sheets.
        std::vector<std::string> read;
        for (DataTable* sheet : {back.get(), owner.get()}) {
            ASSERT_FALSE(datatable::enter_cell_text(*sheet, 6, 0, "=ISTEXT(A2)&\"|\"&A2"));
            ASSERT_FALSE(datatable::enter_cell_text(*sheet, 3, 0, "0.5"));
            read.push_back(sheet->stored_value_text(6, 0) + " " + sheet->stored_value_text(2, 1) + " " +
                           sheet->styled_cell(3, 0));
        }
        EXPECT_EQ(read[0], read[1]);
        EXPECT_EQ(back->stored_value_text(2, 1), "1");
        EXPECT_EQ(back->styled_cell(3, 0), "50.0%");
    }
}

// Texts that a reader could take for something else, or that need escaping,
// come back as typed, each showing what it showed; so do formulas holding
// such texts.
TEST_F(SheetReopen, AwkwardTextsComeBackAsTyped) {
    const std::vector<std::string> texts = {
        "  padded  ", "\ttab first", "trailing\n", "TRUE", "1e5", "'=not a formula", "#N/A", "<b>&amp;</b>",
        "a\r\nb", "bell\x07here", "\x01", "_x0041_", "-0", "00123", "1/2", "12:30", "\xEF\xBB\xBF" "bom",
        std::string(5000, 'y') + "é",
        // Formulas whose texts hold what reads like the file's own escapes.
        "=\"_x0041_ and _x000D_\"", "=LEN(\"a_x0041_\")",
    };
    for (const std::string name : {"texts.vantor", "texts.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        for (size_t i = 0; i < texts.size(); ++i) ASSERT_FALSE(datatable::enter_cell_text(t, i, 0, texts[i])) << i;
        auto back = round_trip(t, name);
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(reopen_look(*back, i, 0), reopen_look(t, i, 0)) << i;
    }
}

// A cell holding only "=" is the text "=", which formulas read; it was lost
// on a save and reopen. It comes back as a loaded file's "=" does, as the
// text typed after an apostrophe, read the same by the formulas beside it.
TEST_F(SheetReopen, ALoneEqualsSignComesBackAsTheTextItWas) {
    for (const std::string name : {"equals.vantor", "equals.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "="));
        ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "'="));
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 1, "=A1&\"|\"&A2&\"|\"&ISTEXT(A1)"));
        ASSERT_EQ(t.cell_input_text(0, 0), "=");
        ASSERT_EQ(t.stored_value_text(0, 1), "=|=|TRUE");
        auto back = round_trip(t, name);
        EXPECT_EQ(back->cell_input_text(0, 0), "'=");
        EXPECT_EQ(reopen_look(*back, 1, 0), reopen_look(t, 1, 0));
        // Recalculated after an edit of a cell it reads, the formula reads
        // the same texts.
        ASSERT_FALSE(datatable::enter_cell_text(*back, 1, 0, "'="));
        EXPECT_EQ(back->stored_value_text(0, 1), "=|=|TRUE");
        EXPECT_EQ(reopen_look(*back, 0, 1), reopen_look(t, 0, 1));
    }
}

// Widths and heights the user dragged to any pixel come back to the pixel.
TEST_F(SheetReopen, DraggedWidthsAndHeightsComeBackToThePixel) {
    for (const std::string name : {"sizes.vantor", "sizes.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "x"));
        t.set_col_widths({0}, 100.0f);
        t.set_col_widths({1}, 37.0f);
        t.set_col_widths({2}, 333.0f);
        t.set_row_heights({0}, 25.0f);
        t.set_row_heights({1}, 33.0f);
        t.set_row_heights({2}, 101.0f);
        auto back = round_trip(t, name);
        EXPECT_EQ(reopen_layout(*back), reopen_layout(t));
    }
}

// A row the user hid and a row the filter hides: after opening, clearing
// the filter shows the filtered row and keeps the user's hidden.
TEST_F(SheetReopen, ClearingTheFilterAfterOpeningKeepsTheUsersHiddenRows) {
    for (const std::string name : {"filter.vantor", "filter.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        const std::vector<Typed> cells = {{0, 0, "kind"}, {1, 0, "a"}, {2, 0, "b"}, {3, 0, "a"}, {4, 0, "a"},
                                          {5, 0, "b"},    {6, 0, "a"}};
        for (const Typed& c : cells) ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, c.text));
        select(t, Cell{3, 0}, Cell{3, 0});
        t.hide_selected_rows();
        select(t, Cell{0, 0}, Cell{0, 0});
        t.create_filter();
        auto columns = std::make_shared<std::map<std::uint64_t, datatable::ColumnFilter>>(*t.filter.columns);
        (*columns)[0].chosen = std::set<std::string>{"kind", "a"};
        t.filter.columns = columns;
        t.rebuild_visible_rows();
        ASSERT_EQ(reopen_shown_rows(t, 4), (std::vector<std::uint64_t>{0, 1, 4, 6}));

        auto back = round_trip(t, name);
        EXPECT_EQ(back->view.visible_rows, t.view.visible_rows);
        for (DataTable* sheet : {back.get(), owner.get()}) {
            SCOPED_TRACE(sheet == owner.get() ? "saved" : "reopened");
            sheet->remove_filter();
            EXPECT_EQ(reopen_shown_rows(*sheet, 6), (std::vector<std::uint64_t>{0, 1, 2, 4, 5, 6}));
        }
    }
}

// Number format codes with sections, colours, quoted and escaped texts,
// currencies and dates come back with the same code and the same shown text.
TEST_F(SheetReopen, NumberFormatCodesComeBackWithTheirShownTexts) {
    struct Formatted {
        const char* value;
        const char* code;
    };
    const std::vector<Formatted> cases = {
        {"-1234.5", "#,##0.00 \"€\";[Red]-#,##0.00 \"€\""},
        {"7", "\"Qty: \"0"},
        {"0.25", "0.0%"},
        {"45000.75", "dd/mm/yyyy hh:mm"},
        {"1234567", "#,##0,\"k\""},
        {"0.5", "# ?/?"},
        {"3", "0;-0;\"zero\";@\" txt\""},
        {"0", "0;-0;\"zero\";@\" txt\""},
        {"12", "\\$0.00_);(\\$0.00)"},
        {"1.5e-7", "0.00E+00"},
        {"2.5", "@FoldChange"},
        {"-0.5", "@FoldChange"},
        {"0.125", "@CV"},
        {"=0.1+0.2", "@FoldChange"},
    };
    for (const std::string name : {"formats.vantor", "formats.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        for (size_t i = 0; i < cases.size(); ++i) {
            ASSERT_FALSE(datatable::enter_cell_text(t, i, 0, cases[i].value));
            select(t, Cell{i, 0}, Cell{i, 0});
            t.apply_number_format(
                StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(cases[i].code)), false);
        }
        auto back = round_trip(t, name);
        for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(reopen_look(*back, i, 0), reopen_look(t, i, 0)) << i;
    }
}

// A workbook of 70,000 rows whose third column is one filled-down formula
// and whose fourth adds it up in chains of ten, saved with stale results:
// opened, every formula shows what its text gives, and an input typed
// afterwards recalculates its row and the rest of its chain.
TEST_F(SheetReopen, AWorkbookOfSeventyThousandFormulasOpensToTheValuesTheirTextsGive) {
    constexpr uint64_t kRows = 70'000;
    ProjectSheet record;
    record.rows.resize(kRows);
    for (uint64_t r = 0; r < kRows; ++r) {
        const std::string row = std::to_string(r + 1);
        record.rows[r] = {std::to_string(r % 1000), std::to_string(r % 7), "999", "999"};
        record.cell_edits.push_back(CellEdit{r, 2, "=A" + row + "*2+B" + row, "999", std::nullopt});
        record.cell_edits.push_back(
            CellEdit{r, 3, r % 10 == 0 ? "=C" + row : "=D" + std::to_string(r) + "+C" + row, "999", std::nullopt});
    }
    const auto c_of = [](uint64_t r, uint64_t a) { return a * 2 + r % 7; };
    const auto d_of = [&](uint64_t r, uint64_t changed_row, uint64_t changed_a) {
        uint64_t sum = 0;
        for (uint64_t q = r - r % 10; q <= r; ++q) sum += c_of(q, q == changed_row ? changed_a : q % 1000);
        return sum;
    };
    const auto path = root_ / "formulas.xlsx";
    ASSERT_TRUE(project_save(testing::one_sheet_project(record), path, std::nullopt, std::nullopt));
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto back = testing::fresh_sheet();
    restore_sheet(*back, opened->sheets.at(0), {"Data", true});
    for (const uint64_t r : {uint64_t{0}, uint64_t{9}, uint64_t{16'383}, uint64_t{16'384}, uint64_t{16'389}, kRows - 1}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(back->stored_value_text(r, 2), std::to_string(c_of(r, r % 1000)));
        EXPECT_EQ(back->stored_value_text(r, 3), std::to_string(d_of(r, kRows, 0)));
    }
    // An input typed inside a chain: its row and the chain's rows after it.
    ASSERT_FALSE(datatable::enter_cell_text(*back, 16'385, 0, "5000"));
    EXPECT_EQ(back->stored_value_text(16'385, 2), std::to_string(c_of(16'385, 5000)));
    for (const uint64_t r : {uint64_t{16'384}, uint64_t{16'385}, uint64_t{16'389}, uint64_t{16'390}}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(back->stored_value_text(r, 3), std::to_string(d_of(r, 16'385, 5000)));
    }
}

}  // namespace
}  // namespace projectdef

namespace projectdef {
namespace {

// Saved to `name` as a workbook for other programs, with what it left out.
std::unique_ptr<DataTable> save_and_open(const DataTable& t, const std::filesystem::path& path,
                                         std::vector<std::string>& left_out) {
    auto back = testing::fresh_sheet();
    auto collected = collect_sheet_record(t, {"Data"});
    EXPECT_TRUE(collected) << collected.message();
    if (!collected) return back;
    auto written = project_save(testing::one_sheet_project(*collected), path, std::nullopt, std::nullopt, &left_out);
    EXPECT_TRUE(written) << written.message();
    auto opened = project_open(path.string(), std::nullopt);
    EXPECT_TRUE(opened) << opened.message();
    if (opened) restore_sheet(*back, opened->sheets.at(0), {"Data", true});
    return back;
}

// A formula whose result is past the worksheet's string limit still fits:
// only the long text itself is left out of a workbook, and the formula
// comes back and computes from what is there. A project file keeps both.
TEST_F(SheetReopen, AFormulaWithAResultPastTheStringLimitIsKept) {
    auto owner = testing::fresh_sheet();
    DataTable& t = *owner;
    const std::string long_text(40'000, 'L');
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, long_text));
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 1, "=A1&\"\""));
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 2, "=LEN(B1)"));
    ASSERT_EQ(t.stored_value_text(0, 2), "40000");

    std::vector<std::string> left_out;
    auto back = save_and_open(t, root_ / "long.xlsx", left_out);
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0], "sheet 'Data': 1 cell(s) past the worksheet's limits were left out: A1");
    EXPECT_EQ(back->cell_input_text(0, 0), "");
    EXPECT_EQ(back->cell_input_text(0, 1), "=A1&\"\"");
    EXPECT_EQ(back->stored_value_text(0, 2), "0");
    ASSERT_FALSE(datatable::enter_cell_text(*back, 0, 0, "xyz"));
    EXPECT_EQ(back->stored_value_text(0, 2), "3");

    std::vector<std::string> none;
    auto native = save_and_open(t, root_ / "long.vantor", none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(native->cell_input_text(0, 0), long_text);
    EXPECT_EQ(native->stored_value_text(0, 2), "40000");
}

// Another program's workbook: its texts open as texts, one beginning with
// "=" as typed after an apostrophe, and its numbers keep every bit; each
// cell looks and reads as the same value typed into a sheet does.
TEST_F(SheetReopen, AnotherProgramsValuesOpenAsTheValuesTheyAre) {
    struct Case {
        std::string cell;   // the <c> element's type, children (A<row> is added)
        std::string typed;  // the same value typed into a sheet
    };
    const std::vector<Case> cases = {
        {"t=\"s\"><v>0</v>", "'=not formula"},
        {"t=\"s\"><v>1</v>", "'quoted"},
        {"t=\"inlineStr\"><is><t>=1+1</t></is>", "'=1+1"},
        {"t=\"s\"><v>2</v>", "plain"},
        {"t=\"s\"><v>3</v>", "'"},
        {"t=\"str\"><f>\"=\"&amp;\"x\"</f><v>=x</v>", "=\"=\"&\"x\""},
        {"><v>0.30000000000000004</v>", "0.30000000000000004"},
        {"><v>3.141592653589793</v>", "3.141592653589793"},
        {"><v>1.0000000000000002</v>", "1.0000000000000002"},
        {"><v>123456789012345678</v>", "123456789012345680"},
        {"><v>0.1</v>", "0.1"},
        {"><v>0.3</v>", "0.3"},
        {"><v>42</v>", "42"},
        {"><v>-2.5</v>", "-2.5"},
        {"><v>1E+20</v>", "100000000000000000000"},
        {"><v>0.3333333333333333</v>", "0.3333333333333333"},
    };
    std::string rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string r = std::to_string(i + 1);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" " + cases[i].cell + "</c></row>";
    }
    const std::string sheet_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
        rows + "</sheetData></worksheet>";
    const std::string strings_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\" uniqueCount=\"4\">"
        "<si><t>=not formula</t></si><si><t>'quoted</t></si><si><t>plain</t></si><si><t>'</t></si></sst>";

    // A workbook of our own, stripped of what only we write and given the
    // other program's cells.
    auto seed = testing::fresh_sheet();
    ASSERT_FALSE(datatable::enter_cell_text(*seed, 0, 0, "seed"));
    auto collected = collect_sheet_record(*seed, {"Data"});
    ASSERT_TRUE(collected) << collected.message();
    const auto seed_path = root_ / "seed.xlsx";
    ASSERT_TRUE(project_save(testing::one_sheet_project(*collected), seed_path, std::nullopt, std::nullopt));
    std::ifstream in(seed_path, std::ios::binary);
    const std::string seed_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string foreign = testing::with_parts(seed_bytes, {{"customXml/metadata.json", std::nullopt},
                                                                 {"xl/worksheets/sheet1.xml", sheet_xml},
                                                                 {"xl/sharedStrings.xml", strings_xml}});
    const auto path = root_ / "foreign.xlsx";
    {
        std::ofstream out(path, std::ios::binary);
        out << foreign;
    }
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto back = testing::fresh_sheet();
    restore_sheet(*back, opened->sheets.at(0), {"Data", true});

    auto typed = testing::fresh_sheet();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_FALSE(datatable::enter_cell_text(*typed, i, 0, cases[i].typed)) << i;
        for (DataTable* t : {typed.get(), back.get()}) {
            ASSERT_FALSE(datatable::enter_cell_text(*t, i, 1, "=A" + std::to_string(i + 1) + "&\"|\""));
            ASSERT_FALSE(datatable::enter_cell_text(*t, i, 2, "=ISNUMBER(A" + std::to_string(i + 1) + ")"));
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].typed);
        for (uint64_t c = 0; c < 3; ++c) EXPECT_EQ(reopen_look(*back, i, c), reopen_look(*typed, i, c));
        const sheetcore::Value v = back->content.cell_store->value_at(static_cast<uint32_t>(i), 0);
        const sheetcore::Value w = typed->content.cell_store->value_at(static_cast<uint32_t>(i), 0);
        ASSERT_EQ(v.kind(), w.kind());
        if (v.kind() == sheetcore::Value::Number) EXPECT_EQ(std::bit_cast<uint64_t>(v.as_number()), std::bit_cast<uint64_t>(w.as_number()));
    }
    EXPECT_NE(back->stored_value_text(0, 0), "#PARSE!");
    EXPECT_EQ(back->stored_value_text(5, 1), "=x|");
}

// Formulas typed into a sheet and saved as a workbook: each result is
// stored as the kind of value it is, a number to its last digit, so a
// program that shows the stored results shows what the sheet showed. A text that reads like a number,
// a truth value or an error is still a text.
TEST_F(SheetReopen, FormulaResultsAreStoredAsTheKindOfValueTheyAre) {
    struct Case {
        std::string formula;
        std::string stored;  // the cell element after its reference
    };
    const std::vector<Case> cases = {
        {"=\"0042\"", " t=\"str\"><f>\"0042\"</f><v>0042</v></c>"},
        {"=\"1e5\"", " t=\"str\"><f>\"1e5\"</f><v>1e5</v></c>"},
        {"=\"TRUE\"", " t=\"str\"><f>\"TRUE\"</f><v>TRUE</v></c>"},
        {"=\"#N/A\"", " t=\"str\"><f>\"#N/A\"</f><v>#N/A</v></c>"},
        {"=\"12\"&\"\"", " t=\"str\"><f>\"12\"&amp;\"\"</f><v>12</v></c>"},
        {"=40+2", "><f>40+2</f><v>42</v></c>"},
        // A number result to the last digit, whatever the sheet shows.
        {"=1/3", "><f>1/3</f><v>0.3333333333333333</v></c>"},
        {"=0.1+0.2", "><f>0.1+0.2</f><v>0.30000000000000004</v></c>"},
        {"=NOT(FALSE)", " t=\"b\"><f>NOT(FALSE)</f><v>1</v></c>"},
        {"=NA()", " t=\"e\"><f>NA()</f><v>#N/A</v></c>"},
        {"=\"a\"&\"b\"", " t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"},
    };
    auto owner = testing::fresh_sheet();
    DataTable& t = *owner;
    for (std::size_t i = 0; i < cases.size(); ++i) ASSERT_FALSE(datatable::enter_cell_text(t, i, 0, cases[i].formula)) << i;
    const SavedWorkbook saved = save_and_reopen(t, "results.xlsx");
    ASSERT_TRUE(saved.back);
    const std::string& bytes = saved.bytes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].formula);
        const std::string ref = "A" + std::to_string(i + 1);
        EXPECT_EQ(testing::cell_xml(bytes, ref), "<c r=\"" + ref + "\"" + cases[i].stored);
    }
    // Opened again, the sheet shows the same texts and values.
    const DataTable* back = saved.back.get();
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(reopen_look(*back, i, 0), reopen_look(t, i, 0));
}

// Formulas holding array constants, the last one closing the text, keep
// every brace: in the workbook's formula and in the cell after reopening.
TEST_F(SheetReopen, FormulasEndingInAnArrayConstantKeepTheirClosingBrace) {
    struct Case {
        std::string typed;
        std::string stored;  // the formula element of the workbook's cell
    };
    const std::vector<Case> cases = {
        {"={1,2,3}", "<f>{1,2,3}</f>"},
        {"=A1+{1;2}", "<f>A1+{1;2}</f>"},
        {"={\"a\",\"b\"}", "<f>{\"a\",\"b\"}</f>"},
        {"=SUM({1,2})", "<f>SUM({1,2})</f>"},
        {"=\"}\"", "<f>\"}\"</f>"},
    };
    for (const std::string name : {"braces.xlsx", "braces.vantor"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        for (std::size_t i = 0; i < cases.size(); ++i)
            ASSERT_FALSE(datatable::enter_cell_text(t, i, 0, cases[i].typed)) << i;
        const SavedWorkbook saved = save_and_reopen(t, name);
        ASSERT_TRUE(saved.back);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].typed);
            EXPECT_EQ(saved.back->cell_input_text(i, 0), cases[i].typed);
            EXPECT_EQ(reopen_look(*saved.back, i, 0), reopen_look(t, i, 0));
            if (name.ends_with(".xlsx")) {
                const std::string cell = testing::cell_xml(saved.bytes, "A" + std::to_string(i + 1));
                EXPECT_NE(cell.find(cases[i].stored), std::string::npos) << cell;
            }
        }
    }
}

// Tabs whose names a worksheet cannot hold (a slash, more than 31
// characters, a name another tab's worksheet then takes) are written under
// other worksheet names: the formulas reading them name those worksheets in
// the workbook, and the tabs' own names again once it is opened.
TEST_F(SheetReopen, FormulasReadingRenamedWorksheetsNameThemInTheWorkbook) {
    const std::string long_name = "Quarterly results of every region, 2024";
    const std::vector<std::string> tabs = {"Q1/Q2", long_name, "Q1_Q2", "Other"};
    struct Case {
        std::string typed;
        std::string stored;  // the formula element of the workbook's cell
        std::string reopened = "";  // the cell's text after opening, when not as typed
    };
    const std::vector<Case> cases = {
        {"='Q1/Q2'!A1*2", "<f>Q1_Q2!A1*2</f>"},
        // Sheet names are matched in any letter case, and come back as the tab spells them.
        {"=SUM('q1/q2'!A1:B3)", "<f>SUM(Q1_Q2!A1:B3)</f>", "=SUM('Q1/Q2'!A1:B3)"},
        {"=Q1_Q2!A1&\"Q1/Q2!A1\"", "<f>'Q1_Q2~2'!A1&amp;\"Q1/Q2!A1\"</f>"},
        {"='" + long_name + "'!B2+Q1_Q2!A1+'Q1/Q2'!A1", "<f>'Quarterly results of every regi'!B2+'Q1_Q2~2'!A1+Q1_Q2!A1</f>"},
        {"=Other!A1+A1", "<f>Other!A1+A1</f>"},
    };
    std::vector<std::unique_ptr<DataTable>> sheets;
    Project project;
    for (std::size_t s = 0; s < tabs.size(); ++s) {
        sheets.push_back(testing::fresh_sheet());
        ASSERT_FALSE(datatable::enter_cell_text(*sheets.back(), 0, 0, std::to_string(s + 1)));
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_FALSE(datatable::enter_cell_text(*sheets.back(), i + 1, 0, cases[i].typed)) << i;
    // A link to a place on a renamed sheet leads there in the workbook too.
    sheets.back()->load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{0, 1, "#'Q1/Q2'!B3", std::nullopt}});
    // So does a list read from one.
    datatable::ValidationRule list;
    list.range = formula::CellRange{0, 2, 3, 2};
    list.kind = "list";
    list.formula1 = "='Q1/Q2'!$A$1:$A$3";
    datatable::set_validation_rules(*sheets.back(), {list});
    for (std::size_t s = 0; s < tabs.size(); ++s) {
        auto record = collect_sheet_record(*sheets[s], {tabs[s]});
        ASSERT_TRUE(record) << record.message();
        if (s == 0) project = testing::one_sheet_project(*record);
        else project.sheets.push_back(*record);
        if (s == 0) project.tabs[0].name = tabs[0];
        else project.tabs.push_back(TabMeta{tabs[s], TabMetaKind::SheetTab, s, false, ""});
    }
    // Names over a renamed sheet, one of them scoped to it.
    project.defined_names = {{"Rate", "='Q1/Q2'!$A$1"}, {"'Q1/Q2'!Local", "'Q1/Q2'!$B$2"}};
    for (const std::string name : {"renamed.xlsx", "renamed.vantor"}) {
        SCOPED_TRACE(name);
        const auto path = root_ / name;
        ASSERT_TRUE(project_save(project, path, std::nullopt, std::nullopt));
        if (name.ends_with(".xlsx")) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string workbook = testing::part(bytes, "xl/workbook.xml").value_or("");
            EXPECT_NE(workbook.find("name=\"Q1_Q2\""), std::string::npos) << workbook;
            EXPECT_NE(workbook.find("name=\"Q1_Q2~2\""), std::string::npos) << workbook;
            EXPECT_NE(workbook.find("<definedName name=\"Rate\">Q1_Q2!$A$1</definedName>"), std::string::npos);
            EXPECT_NE(workbook.find("<definedName name=\"Local\" localSheetId=\"0\">Q1_Q2!$B$2</definedName>"),
                      std::string::npos)
                << workbook;
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const std::string cell = testing::cell_xml(bytes, "A" + std::to_string(i + 2), 4);
                EXPECT_NE(cell.find(cases[i].stored), std::string::npos) << cell;
            }
            const std::string other = testing::part(bytes, "xl/worksheets/sheet4.xml").value_or("");
            EXPECT_NE(other.find("location=\"Q1_Q2!B3\""), std::string::npos) << other;
            EXPECT_NE(other.find("<formula1>Q1_Q2!$A$1:$A$3</formula1>"), std::string::npos) << other;
        }
        auto opened = project_open(path.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        ASSERT_EQ(opened->tabs.size(), tabs.size());
        EXPECT_EQ(opened->defined_names, project.defined_names);
        for (std::size_t s = 0; s < tabs.size(); ++s) EXPECT_EQ(opened->tabs[s].name, tabs[s]);
        auto back = testing::fresh_sheet();
        restore_sheet(*back, opened->sheets.at(opened->tabs[3].sheet_index), {"Other", name.ends_with(".xlsx")});
        for (const Case& c : cases) {
            const std::size_t i = static_cast<std::size_t>(&c - cases.data());
            EXPECT_EQ(back->cell_input_text(i + 1, 0), c.reopened.empty() ? c.typed : c.reopened);
        }
        EXPECT_EQ(reopen_links(*back), (std::vector<std::string>{"B1 #'Q1/Q2'!B3 [-]"}));
        EXPECT_EQ(*datatable::editing_state(*back).validation.rules, *datatable::editing_state(*sheets.back()).validation.rules);
    }
}

// A sheet named like a call of a newer function ("DAYS(old)") is read by
// formulas and a list of another sheet: the workbook names it as it is. The
// prefix for newer functions went inside its quotes too ('_xlfn.DAYS(old)'!A1),
// a sheet that another program does not have.
TEST_F(SheetReopen, ASheetNamedLikeACallKeepsItsNameInTheWorkbooksFormulas) {
    const std::vector<std::string> tabs = {"DAYS(old)", "It's SORT(2)", "Other"};
    struct Case {
        std::string typed;
        std::string stored;  // the formula element of the workbook's cell
    };
    const std::vector<Case> cases = {
        {"='DAYS(old)'!A1*2", "<f>'DAYS(old)'!A1*2</f>"},
        {"=XLOOKUP(1,'DAYS(old)'!A1:A2,'It''s SORT(2)'!A1:A2)",
         "<f>_xlfn.XLOOKUP(1,'DAYS(old)'!A1:A2,'It''s SORT(2)'!A1:A2)</f>"},
        {"=DAYS('It''s SORT(2)'!A1,0)&\"'DAYS(\"", "<f>_xlfn.DAYS('It''s SORT(2)'!A1,0)&amp;\"'DAYS(\"</f>"},
    };
    std::vector<std::unique_ptr<DataTable>> sheets;
    for (std::size_t s = 0; s < tabs.size(); ++s) {
        sheets.push_back(testing::fresh_sheet());
        ASSERT_FALSE(datatable::enter_cell_text(*sheets.back(), 0, 0, std::to_string(s + 1)));
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_FALSE(datatable::enter_cell_text(*sheets.back(), i + 1, 0, cases[i].typed)) << i;
    datatable::ValidationRule list;
    list.range = formula::CellRange{0, 2, 3, 2};
    list.kind = "list";
    list.formula1 = "='DAYS(old)'!$A$1:$A$3";
    datatable::set_validation_rules(*sheets.back(), {list});
    Project project;
    for (std::size_t s = 0; s < tabs.size(); ++s) {
        auto record = collect_sheet_record(*sheets[s], {tabs[s]});
        ASSERT_TRUE(record) << record.message();
        if (s == 0) project = testing::one_sheet_project(*record);
        else project.sheets.push_back(*record);
        if (s == 0) project.tabs[0].name = tabs[0];
        else project.tabs.push_back(TabMeta{tabs[s], TabMetaKind::SheetTab, s, false, ""});
    }
    for (const std::string name : {"calls.xlsx", "calls.vantor"}) {
        SCOPED_TRACE(name);
        const auto path = root_ / name;
        ASSERT_TRUE(project_save(project, path, std::nullopt, std::nullopt));
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string workbook = testing::part(bytes, "xl/workbook.xml").value_or("");
        for (const std::string& tab : {"DAYS(old)", "It&apos;s SORT(2)"})
            EXPECT_NE(workbook.find("name=\"" + tab + "\""), std::string::npos) << workbook;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::string cell = testing::cell_xml(bytes, "A" + std::to_string(i + 2), 3);
            EXPECT_NE(cell.find(cases[i].stored), std::string::npos) << cell;
        }
        const std::string other = testing::part(bytes, "xl/worksheets/sheet3.xml").value_or("");
        EXPECT_NE(other.find("<formula1>'DAYS(old)'!$A$1:$A$3</formula1>"), std::string::npos) << other;

        auto opened = project_open(path.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        ASSERT_EQ(opened->tabs.size(), tabs.size());
        auto back = testing::fresh_sheet();
        restore_sheet(*back, opened->sheets.at(opened->tabs[2].sheet_index), {"Other", name.ends_with(".xlsx")});
        for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(back->cell_input_text(i + 1, 0), cases[i].typed);
        EXPECT_EQ(*datatable::editing_state(*back).validation.rules, *datatable::editing_state(*sheets.back()).validation.rules);
    }
}

// A list rule whose items hold a double quote (5" pipe), as the validation
// dialog makes it: the workbook holds the quote doubled, so that another
// program reads the same two items (the formula ended at the item's quote,
// a source it cannot read), and a workbook read without our metadata gives
// the sheet its items back.
TEST_F(SheetReopen, AListItemWithAQuoteIsOneItemInTheWorkbook) {
    const struct {
        std::string source;  // as the rule holds it
        std::string stored;  // the formula element of the workbook's rule
    } cases[] = {
        {"\"5\" pipe,6\" pipe\"", "<formula1>\"5\"\" pipe,6\"\" pipe\"</formula1>"},
        {"\"say \"\"hi\"\"\"", "<formula1>\"say \"\"\"\"hi\"\"\"\"\"</formula1>"},
        {"\"a,b,c\"", "<formula1>\"a,b,c\"</formula1>"},
        {"\"R&D,SORT(x)\"", "<formula1>\"R&amp;D,SORT(x)\"</formula1>"},
        {"=$A$1:$A$3", "<formula1>$A$1:$A$3</formula1>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "x"));
        datatable::ValidationRule list;
        list.range = formula::CellRange{0, 1, 3, 1};
        list.kind = "list";
        list.formula1 = c.source;
        datatable::set_validation_rules(t, {list});
        const std::vector<std::string> items =
            sheetcore::validation_list_items(datatable::editing_state(t).validation.rules->at(0).text()).value_or(
                std::vector<std::string>{});
        SavedWorkbook saved = save_and_reopen(t, "lists.xlsx");
        ASSERT_TRUE(saved.back);
        const std::string sheet = testing::part(saved.bytes, "xl/worksheets/sheet1.xml").value_or("");
        EXPECT_NE(sheet.find(c.stored), std::string::npos) << sheet;
        EXPECT_EQ(*datatable::editing_state(*saved.back).validation.rules, *datatable::editing_state(t).validation.rules);

        // Without our metadata, the worksheet's rule reads as the sheet held it.
        const auto bare = root_ / "bare.xlsx";
        std::ofstream(bare, std::ios::binary) << testing::with_parts(saved.bytes, {{"customXml/metadata.json", std::nullopt}});
        auto opened = project_open(bare.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        const auto& rules = opened->sheets.at(0).excel.validations;
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].formula1, std::optional<std::string>(c.source == "=$A$1:$A$3" ? "$A$1:$A$3" : c.source));
        auto foreign = testing::fresh_sheet();
        restore_sheet(*foreign, opened->sheets.at(0), {"Data", true});
        ASSERT_EQ(datatable::editing_state(*foreign).validation.rules->size(), 1u);
        EXPECT_EQ(sheetcore::validation_list_items(datatable::editing_state(*foreign).validation.rules->at(0).text())
                      .value_or(std::vector<std::string>{}),
                  items);
    }
}

// Defined names scoped to sheets whose names hold a "!" (quoted, as a
// rename writes them) are written scoped to their worksheets and come back
// so, also from a workbook without our metadata (the writer refused them as
// scoped to an unknown sheet and left them out).
TEST_F(SheetReopen, NamesScopedToASheetNamedWithABangComeBack) {
    const std::vector<std::string> tabs = {"Wow!", "It's!"};
    Project project;
    for (std::size_t s = 0; s < tabs.size(); ++s) {
        auto sheet = testing::fresh_sheet();
        ASSERT_FALSE(datatable::enter_cell_text(*sheet, 0, 0, std::to_string(s + 1)));
        auto record = collect_sheet_record(*sheet, {tabs[s]});
        ASSERT_TRUE(record) << record.message();
        if (s == 0) project = testing::one_sheet_project(*record);
        else project.sheets.push_back(*record);
        if (s == 0) project.tabs[0].name = tabs[0];
        else project.tabs.push_back(TabMeta{tabs[s], TabMetaKind::SheetTab, s, false, ""});
    }
    project.defined_names = {
        {"'Wow!'!Rate", "='Wow!'!$A$1"}, {"'It''s!'!Rate", "0.5"}, {"Total", "=SUM('Wow!'!$A$1,'It''s!'!$A$1)"}};
    const std::vector<std::string> stored = {
        "<definedName name=\"Rate\" localSheetId=\"0\">'Wow!'!$A$1</definedName>",
        "<definedName name=\"Rate\" localSheetId=\"1\">0.5</definedName>",
        "<definedName name=\"Total\">SUM('Wow!'!$A$1,'It''s!'!$A$1)</definedName>",
    };
    for (const std::string name : {"bang.xlsx", "bang.vantor"}) {
        SCOPED_TRACE(name);
        const auto path = root_ / name;
        ASSERT_TRUE(project_save(project, path, std::nullopt, std::nullopt));
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string workbook = testing::part(bytes, "xl/workbook.xml").value_or("");
        for (const std::string& s : stored) EXPECT_NE(workbook.find(s), std::string::npos) << s << "\n" << workbook;
        auto opened = project_open(path.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        EXPECT_EQ(opened->defined_names, project.defined_names);
    }

    // Another program's workbook names the same scopes by localSheetId.
    xlsx::Workbook book;
    for (const std::string& tab : tabs) ASSERT_TRUE(book.set_name(book.add_worksheet(), tab));
    for (const DefinedName& n : project.defined_names) ASSERT_TRUE(book.define_name(n.name, n.formula)) << n.name;
    auto saved = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(saved);
    const auto path = root_ / "other.xlsx";
    std::ofstream(path, std::ios::binary) << *saved;
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->defined_names,
              (std::vector<DefinedName>{{"'Wow!'!Rate", "'Wow!'!$A$1"}, {"'It''s!'!Rate", "0.5"},
                                        {"Total", "SUM('Wow!'!$A$1,'It''s!'!$A$1)"}}));
}

// Formulas whose results are dates, times or date-times, saved as a
// workbook: each result is stored as its serial under a date format (the
// cell's own number format when it has one), so a program that shows the
// stored results, or computes them again, shows a date.
TEST_F(SheetReopen, DateResultsAreStoredAsDatesInTheWorkbook) {
    auto owner = testing::fresh_sheet();
    DataTable& t = *owner;
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "2024-03-05"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 2, 0, "2024-03-05T12:30:00"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 1, "=A1+1"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 1, "=TODAY()"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 2, 1, "=A3"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 3, 1, "=A1"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 4, 1, "=A1"));
    select(t, Cell{3, 1}, Cell{3, 1});
    t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("dd/mm/yyyy")),
                          false);
    // A number format that shows no date: the sheet shows the date all the
    // same, and so does the workbook.
    select(t, Cell{4, 1}, Cell{4, 1});
    t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>("0.00")), false);
    ASSERT_EQ(t.stored_value_text(0, 1), "2024-03-06");
    const SavedWorkbook saved = save_and_reopen(t, "dates.xlsx");
    ASSERT_TRUE(saved.back);
    const std::string& bytes = saved.bytes;
    struct Case {
        std::string ref, formula, value, numfmt;
    };
    const std::vector<Case> cases = {{"B1", "A1+1", "45357", "14"},
                                     {"B3", "A3", "45356.520833333336", "22"},
                                     {"B4", "A1", "45356", "164:dd/mm/yyyy"},
                                     {"B5", "A1", "45356", "14"}};
    const std::string today = testing::cell_xml(bytes, "B2");
    EXPECT_EQ(today.find(" t=\""), std::string::npos) << today;
    EXPECT_EQ(testing::number_format_of(bytes, testing::style_of(today)), "14");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const std::string cell = testing::cell_xml(bytes, c.ref);
        EXPECT_EQ(cell, "<c r=\"" + c.ref + "\" s=\"" + std::to_string(testing::style_of(cell)) + "\"><f>" + c.formula +
                            "</f><v>" + c.value + "</v></c>");
        EXPECT_EQ(testing::number_format_of(bytes, testing::style_of(cell)), c.numfmt);
    }
    const DataTable* back = saved.back.get();
    // Today's date aside, which the reopened sheet computes anew.
    for (uint64_t r = 0; r < 5; ++r)
        for (uint64_t c = 0; c < 2; ++c)
            if (r != 1 || c != 1) EXPECT_EQ(reopen_look(*back, r, c), reopen_look(t, r, c));
}

// Numbers typed or loaded with every digit a double holds are numbers in a
// workbook too, stored to the last digit, and come back as typed; a text
// of more digits than a number holds stays a text.
TEST_F(SheetReopen, NumbersToTheLastDigitAreStoredAsNumbers) {
    struct Case {
        std::string typed;
        std::string stored;  // the cell element after its reference
    };
    const std::vector<Case> cases = {
        {"3.141592653589793", "><v>3.141592653589793</v></c>"},
        {"0.30000000000000004", "><v>0.30000000000000004</v></c>"},
        {"-52.520006599999995", "><v>-52.520006599999995</v></c>"},
        {"1234567890123456", "><v>1234567890123456</v></c>"},
        {"0.1", "><v>0.1</v></c>"},
        {"123456789012345678", " t=\"s\"><v>0</v></c>"},
        {"3.1415926535897932", " t=\"s\"><v>1</v></c>"},
    };
    auto owner = testing::fresh_sheet();
    DataTable& t = *owner;
    for (std::size_t i = 0; i < cases.size(); ++i) ASSERT_FALSE(datatable::enter_cell_text(t, i, 0, cases[i].typed)) << i;
    const SavedWorkbook saved = save_and_reopen(t, "digits.xlsx");
    ASSERT_TRUE(saved.back);
    const std::string& bytes = saved.bytes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].typed);
        const std::string ref = "A" + std::to_string(i + 1);
        EXPECT_EQ(testing::cell_xml(bytes, ref), "<c r=\"" + ref + "\"" + cases[i].stored);
    }
    const DataTable* back = saved.back.get();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(reopen_look(*back, i, 0), reopen_look(t, i, 0));
        const sheetcore::Value v = back->content.cell_store->value_at(static_cast<uint32_t>(i), 0);
        const sheetcore::Value w = t.content.cell_store->value_at(static_cast<uint32_t>(i), 0);
        ASSERT_EQ(v.kind(), w.kind()) << i;
        if (v.kind() == sheetcore::Value::Number)
            EXPECT_EQ(std::bit_cast<uint64_t>(v.as_number()), std::bit_cast<uint64_t>(w.as_number())) << i;
    }
}

// A workbook of more than the plain grid's 100,000 rows, saved in either
// format and opened again: the keys reach its last row and come back.
TEST_F(SheetReopen, TheKeysReachTheLastRowOfAWorkbookPastAHundredThousandRows) {
    constexpr uint64_t kLast = 149'999;
    ProjectSheet record;
    record.rows.resize(kLast + 1);
    for (uint64_t r = 0; r <= kLast; ++r) record.rows[r] = {std::to_string(r), r == kLast ? "last" : ""};
    for (const std::string name : {"long.vantor", "long.xlsx"}) {
        SCOPED_TRACE(name);
        const auto path = root_ / name;
        ASSERT_TRUE(project_save(testing::one_sheet_project(record), path, std::nullopt, std::nullopt));
        auto opened = project_open(path.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        auto back = testing::fresh_sheet();
        restore_sheet(*back, opened->sheets.at(0), {"Data", name.ends_with(".xlsx")});
        const auto press = [&](std::string_view key) {
            back->handle_key_down(ui::KeyDownEvent{datatable::testing::stroke(key), false});
            return back->view.cursor.value_or(Cell{});
        };
        select(*back, Cell{0, 0}, Cell{0, 0});
        EXPECT_EQ(press("ctrl-down"), (Cell{kLast, 0}));
        EXPECT_EQ(back->stored_value_text(kLast, 1), "last");
        EXPECT_EQ(press("ctrl-up"), (Cell{0, 0}));
        EXPECT_EQ(press("ctrl-end").row, kLast);
        EXPECT_EQ(press("ctrl-home"), (Cell{0, 0}));
        // A whole column reaches the last row too.
        select(*back, Cell{0, 0}, Cell{0, 0});
        EXPECT_EQ(press("ctrl-space"), (Cell{0, 0}));
        EXPECT_EQ(back->view.selection_anchor.value_or(Cell{}).row, kLast);
    }
}

// What another program reads of column A of a workbook at `path`: each
// cell's value as hexadecimal UTF-8 bytes ("-" for an empty cell, "!" and
// the reader's message when the file does not load).
std::vector<std::string> other_program_column_a(const std::filesystem::path& path) {
    const char* script = R"PY(
import sys, openpyxl
try:
    ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
except Exception as e:
    print("!" + str(e).splitlines()[0])
    sys.exit(0)
for row in ws.iter_rows(min_col=1, max_col=1):
    v = row[0].value
    print("-" if v is None else str(v).encode("utf-8").hex())
)PY";
    const std::filesystem::path check = path.parent_path() / "column_a.py";
    std::ofstream(check) << script;
    const std::string cmd = "/usr/bin/python3 " + check.string() + " " + path.string() + " 2>&1";
    std::vector<std::string> out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return out;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.starts_with("!")) {
            out.push_back(text);
            continue;
        }
        std::string bytes;
        for (std::size_t i = 0; i + 1 < text.size() && text != "-"; i += 2)
            bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        out.push_back(text == "-" ? "-" : bytes);
    }
    ::pclose(pipe);
    return out;
}

// Texts pasted from other sources can hold the two Unicode non-characters,
// which XML cannot carry raw: the workbook still loads in another program,
// which shows them in the file format's _xHHHH_ notation (this reader does
// not decode it), and opens here to the same cells.
TEST_F(SheetReopen, TextsWithNonCharactersLeaveAWorkbookOtherProgramsRead) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openpyxl is not installed";
    const std::vector<std::string> texts = {
        "plain", "end\xEF\xBF\xBF", "\xEF\xBF\xBE" "start", "mid\xEF\xBF\xBF\xEF\xBF\xBE" "dle", "R&D <x> \"q\"",
    };
    auto owner = testing::fresh_sheet();
    DataTable& t = *owner;
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_FALSE(datatable::enter_cell_text(t, i, 0, texts[i])) << i;
    SavedWorkbook saved = save_and_reopen(t, "nonchars.xlsx");
    ASSERT_TRUE(saved.back);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(reopen_look(*saved.back, i, 0), reopen_look(t, i, 0)) << i;

    const std::vector<std::string> seen = other_program_column_a(root_ / "nonchars.xlsx");
    ASSERT_GE(seen.size(), texts.size()) << (seen.empty() ? "" : seen[0]);
    const std::vector<std::string> data(seen.end() - static_cast<std::ptrdiff_t>(texts.size()), seen.end());
    EXPECT_EQ(data, (std::vector<std::string>{"plain", "end_xFFFF_", "_xFFFE_start", "mid_xFFFF__xFFFE_dle",
                                              "R&D <x> \"q\""}));
}

// A NUL byte pasted into a text comes back where it stood (it came back as
// the text "_x0000_"); the workbook carries it in the format's escape and
// stays XML another program loads.
TEST_F(SheetReopen, ANulByteInATextComesBackAsTyped) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {"a\0b"s, "\0"s, "end\0"s, "\0\0_x0000_"s, "tab\t\0\r\n"s};
    for (const std::string name : {"nul.vantor", "nul.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        for (size_t i = 0; i < texts.size(); ++i) ASSERT_FALSE(datatable::enter_cell_text(t, i, 0, texts[i])) << i;
        ASSERT_EQ(t.cell_input_text(0, 0), texts[0]);
        SavedWorkbook saved = save_and_reopen(t, name);
        ASSERT_TRUE(saved.back);
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(saved.back->cell_input_text(i, 0), texts[i]) << i;
            EXPECT_EQ(reopen_look(*saved.back, i, 0), reopen_look(t, i, 0)) << i;
        }
        for (const char* part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"})
            EXPECT_EQ(testing::part(saved.bytes, part).value_or("").find('\0'), std::string::npos) << part;
        if (name.ends_with(".xlsx") && std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0) {
            const std::vector<std::string> seen = other_program_column_a(root_ / name);
            ASSERT_FALSE(seen.empty());
            EXPECT_FALSE(seen[0].starts_with("!")) << seen[0];
        }
    }
}

// Solved goals saved and opened again: the decision values a MINIMIZE or
// MAXIMIZE landed beside its anchor come back to their last digit, as the
// goal's own block, with the formulas reading them. They were lost (the body
// empty, its readers showing 0), and a reader of a SOLVE showed #VALUE!. A
// goal whose body a user's text blocks keeps that text as the user's. A goal
// saved without a result opens waiting to be solved (it opened looking
// solved over an empty anchor).
TEST_F(SheetReopen, SolvedGoalsComeBackWithTheirDecisionValues) {
    const std::vector<Typed> typed = {
        // max 3 F1 + 2 F2 on F1 + F2 <= 4, F1 + 3 F2 <= 6, F >= 0: 12 at
        // (4, 0), spilled down from A1 and right from A8.
        {0, 5, "1"}, {1, 5, "1"}, {0, 6, "=3*F1+2*F2"},
        {0, 7, "=F1+F2<=4"}, {1, 7, "=F1+3*F2<=6"}, {2, 7, "=F1>=0"}, {3, 7, "=F2>=0"},
        {0, 0, "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")"}, {0, 1, "=A2*10+A3"},
        {7, 0, "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\", \"right\")"}, {8, 1, "=B8+C8"},
        // max J1 on 3 J1 <= 1: J1 = 1/3.
        {0, 10, "=J1"}, {1, 9, "=3*J1<=1"}, {3, 9, "=MAXIMIZE(K1, J1, J2, \"lp\")"},
        // F6 * 2 = 7 at F6 = 3.5.
        {5, 0, "=F6*2"}, {5, 1, "=SOLVE(A6, 7, F6)"}, {5, 2, "=B6+1"},
        // A body the user holds.
        {10, 0, "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")"}, {12, 0, "mine"},
        // Never solved.
        {14, 0, "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")"}, {14, 3, "=SOLVE(A6, 9, F6)"},
    };
    const std::vector<Cell> goals = {{0, 0}, {7, 0}, {3, 9}, {5, 1}, {10, 0}};
    for (const std::string name : {"solved.vantor", "solved.xlsx"}) {
        SCOPED_TRACE(name);
        auto owner = testing::fresh_sheet();
        DataTable& t = *owner;
        for (const Typed& c : typed) ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, c.text)) << c.text;
        for (const Cell& goal : goals) t.run_solver_goal(goal);
        ASSERT_EQ(t.stored_value_text(1, 0), "4");
        ASSERT_EQ(t.stored_value_text(10, 0), "#SPILL!");

        auto back = round_trip(t, name);
        const struct {
            Cell cell;
            const char* shown;
        } expected[] = {
            {{0, 0}, "12"}, {{1, 0}, "4"}, {{2, 0}, "0"}, {{0, 1}, "40"},
            {{7, 0}, "12"}, {{7, 1}, "4"}, {{7, 2}, "0"}, {{8, 1}, "4"},
            {{3, 9}, "0.333333333333"}, {{4, 9}, "0.333333333333"},
            {{5, 1}, "3.5"}, {{5, 2}, "4.5"},
            {{10, 0}, "#SPILL!"}, {{12, 0}, "mine"},
        };
        for (const auto& e : expected) {
            EXPECT_EQ(back->stored_value_text(e.cell.row, e.cell.col), e.shown)
                << datatable::column_label(e.cell.col) << e.cell.row + 1;
        }
        const auto third = back->content.cell_values->find(Cell{4, 9});
        ASSERT_NE(third, back->content.cell_values->end());
        EXPECT_EQ(third->second.as_number(), 1.0 / 3) << "to the last digit";
        // The decision values are the goal's block, not texts of their own.
        for (const Cell& body : {Cell{1, 0}, Cell{2, 0}, Cell{7, 1}, Cell{7, 2}, Cell{4, 9}}) {
            EXPECT_FALSE(back->content.cell_texts->count(body));
            EXPECT_TRUE(back->spill.spill_anchors->count(body));
        }
        EXPECT_EQ(back->cell_input_text(12, 0), "mine");
        // The solved goals open solved; the ones saved without a result wait
        // to be solved, as they did.
        std::vector<std::string> waiting;
        for (const Cell& c : back->recalc.pending_solver_goals)
            waiting.push_back(datatable::column_label(c.col) + std::to_string(c.row + 1));
        std::sort(waiting.begin(), waiting.end());
        EXPECT_EQ(waiting, (std::vector<std::string>{"A15", "D15"}));

        // Solved again after opening, the block lands in its own place.
        ASSERT_FALSE(datatable::enter_cell_text(*back, 0, 5, "5"));
        back->run_solver_goal(Cell{0, 0});
        EXPECT_EQ(back->stored_value_text(0, 0), "12");
        EXPECT_EQ(back->stored_value_text(1, 0), "4");
        EXPECT_EQ(back->stored_value_text(0, 1), "40");
    }
}

}  // namespace
}  // namespace projectdef

namespace projectdef {
namespace {

class ForeignReopen : public testing::OwnTempDir {
protected:
    ForeignReopen() : OwnTempDir("vx-foreign-") {}
};

// The texts of column A on the rows the sheet hides.
std::vector<std::string> hidden_texts(const DataTable& t) {
    std::vector<std::string> out;
    for (std::uint64_t r = 0; r < 10; ++r)
        if (t.view.hidden_rows.count(r)) out.push_back(t.cell_input_text(r, 0));
    return out;
}

// Another program's workbook with hidden rows (hidden="1" and "true" both
// occur, and a row of no height) opens with those rows hidden, and a
// project saved from it keeps them hidden.
TEST_F(ForeignReopen, RowsTheWorkbookHidesStayHidden) {
    xlsx::Workbook book;
    xlsx::Worksheet& ws = book.add_worksheet();
    ASSERT_TRUE(book.set_name(ws, "Data"));
    const char* texts[] = {"name", "a", "b", "c", "d", "e"};
    for (std::uint64_t r = 0; r < 6; ++r) {
        ASSERT_TRUE(ws.write_string(r, 0, texts[r]));
        ASSERT_TRUE(ws.write_number(r, 1, static_cast<double>(r)));
    }
    ASSERT_TRUE(ws.hide_row(2));
    ASSERT_TRUE(ws.set_row_height(4, 20.0));
    ASSERT_TRUE(ws.set_row_height(5, 15.0));
    auto saved = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(saved);
    std::string sheet = *testing::part(*saved, "xl/worksheets/sheet1.xml");
    const std::size_t row5 = sheet.find("<row r=\"5\"");
    ASSERT_NE(row5, std::string::npos) << sheet;
    sheet.insert(row5 + 4, " hidden=\"true\"");
    // Another program hides row 6 by giving it no height.
    const std::size_t ht = sheet.find(" ht=\"15\"", sheet.find("<row r=\"6\""));
    ASSERT_NE(ht, std::string::npos) << sheet;
    sheet.replace(ht, 8, " ht=\"0\"");
    ASSERT_NE(sheet.find("hidden=\"1\""), std::string::npos) << sheet;
    const auto path = root_ / "other.xlsx";
    {
        std::ofstream out(path, std::ios::binary);
        out << testing::with_parts(*saved, {{"xl/worksheets/sheet1.xml", sheet}});
    }

    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto t = testing::fresh_sheet();
    restore_sheet(*t, opened->sheets.at(0), {"Data", true});
    EXPECT_EQ(hidden_texts(*t), (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_EQ(t->cell_input_text(3, 0), "c");
    EXPECT_FALSE(t->view.row_heights.contains(5));

    // Saved as a project and opened again, the same rows stay hidden.
    auto collected = collect_sheet_record(*t, {"Data"});
    ASSERT_TRUE(collected) << collected.message();
    const auto again = root_ / "again.vantor";
    ASSERT_TRUE(project_save(testing::one_sheet_project(*collected), again, std::nullopt, std::nullopt));
    auto reopened = project_open(again.string(), std::nullopt);
    ASSERT_TRUE(reopened) << reopened.message();
    auto back = testing::fresh_sheet();
    restore_sheet(*back, reopened->sheets.at(0), {"Data", false});
    EXPECT_EQ(hidden_texts(*back), (std::vector<std::string>{"b", "d", "e"}));
}

// Another program's workbook whose column carries a format (bold, a
// percentage) opens with it: its empty cells show it, a number typed into
// one shows as the percentage, and a project saved from it keeps it.
TEST_F(ForeignReopen, AColumnsFormatReachesItsEmptyCells) {
    xlsx::Workbook book;
    xlsx::Worksheet& ws = book.add_worksheet();
    ASSERT_TRUE(book.set_name(ws, "Data"));
    xlsx::Format percent;
    percent.bold = true;
    percent.number_format = "0.00%";
    const xlsx::FormatId id = book.add_format(percent);
    ASSERT_TRUE(ws.set_column(1, 12.0, id));
    ASSERT_TRUE(ws.write_string(0, 0, "name"));
    ASSERT_TRUE(ws.write_string(0, 1, "rate"));
    ASSERT_TRUE(ws.write_string(1, 0, "a"));
    ASSERT_TRUE(ws.write_number(1, 1, 0.25, id));
    ASSERT_TRUE(ws.write_string(2, 0, "b"));
    auto saved = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(saved);
    ASSERT_NE(testing::part(*saved, "xl/worksheets/sheet1.xml")->find(" style=\""), std::string::npos);
    const auto path = root_ / "other.xlsx";
    {
        std::ofstream out(path, std::ios::binary);
        out << *saved;
    }

    auto check = [](DataTable& t) {
        // The row of "b" and the one below it: an empty cell of column B.
        for (std::uint64_t r = 0; r < 4; ++r) {
            if (t.cell_input_text(r, 0) != "b") continue;
            EXPECT_TRUE(datatable::render::resolve_cell_text_style(r, 1, t.format).bold);
            EXPECT_EQ(*datatable::render::resolve_cell_style(r, 1, t.format), "0.00%");
            ASSERT_FALSE(datatable::enter_cell_text(t, r + 1, 1, "0.5"));
            EXPECT_EQ(t.styled_cell(r + 1, 1), "50.00%");
            EXPECT_FALSE(datatable::enter_cell_text(t, r + 1, 1, ""));
            return;
        }
        ADD_FAILURE() << "no row holds b";
    };
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto t = testing::fresh_sheet();
    restore_sheet(*t, opened->sheets.at(0), {"Data", true});
    check(*t);

    auto collected = collect_sheet_record(*t, {"Data"});
    ASSERT_TRUE(collected) << collected.message();
    const auto again = root_ / "again.vantor";
    ASSERT_TRUE(project_save(testing::one_sheet_project(*collected), again, std::nullopt, std::nullopt));
    auto reopened = project_open(again.string(), std::nullopt);
    ASSERT_TRUE(reopened) << reopened.message();
    auto back = testing::fresh_sheet();
    restore_sheet(*back, reopened->sheets.at(0), {"Data", false});
    check(*back);
}

}  // namespace
}  // namespace projectdef
