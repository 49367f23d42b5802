// One sheet built by typing and by the sheet's own commands, saved as a
// project file and as a workbook and opened again: every cell shows the same
// text and value under the same style, the layout (widths, heights, hidden
// and frozen rows, merges) is the same, and the reopened sheet recalculates
// along its references, its array blocks included.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/render/cell_style.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "projectdef/sheet/sheet_record.h"
#include "projectdef/sheet/tests/inline_sheet.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "sheetcore/style_change.h"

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
    void edit_and_check(DataTable& b) {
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
            edit_and_check(*sheet);
        }
    }
}

}  // namespace
}  // namespace projectdef
