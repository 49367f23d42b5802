/*
 * Checks that a sheet's live state and its saved record carry over into each other. restore_sheet
 * and restore_sheet_rows fill a DataTable from a ProjectSheet, collect_sheet_record makes a
 * ProjectSheet from a DataTable, and install_sheet_meta and sheet_meta_spec do the same for a
 * sheet's metadata alone. Some tests restore a record built by hand and read the table back;
 * others go the whole way through a saved and reopened project file and compare what comes out
 * with what went in. Later tests put damaged lists or bytes into a record and check what the sheet
 * still shows. A table comes from fresh_sheet, so no test depends on the state another leaves.
 */
#include "projectdef/sheet/sheet_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <duckdb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <algorithm>
#include <memory>
#include <type_traits>

#include <fmt/format.h>

#include "datatable/dataset/temp_files.h"
#include "datatable/editing/commit.h"
#include "datatable/history/number_formats.h"
#include "datatable/render/cell_style.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/tests/log_lines.h"
#include "datatable/editing/validation.h"
#include "projectdef/open.h"
#include "projectdef/sheet/tests/inline_sheet.h"
#include "projectdef/save.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "sheetcore/style_change.h"

namespace projectdef {
namespace {

using datatable::Cell;
using datatable::DataTable;
using testing::fresh_sheet;

// Copies a map into a vector sorted by key, so that a test can compare the whole content with a
// written list whatever order the map iterates in. Cells sort by row first and then by column, so
// {0, 5} comes before {1, 0}.
template <class Map>
auto sorted_entries(const Map& map) {
    // The pair is spelled out because a map's own value_type has a const key, and std::sort has to
    // assign elements over each other.
    std::vector<std::pair<typename Map::key_type, typename Map::mapped_type>> out(map.begin(), map.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        // Picked at compile time by the key type, so the fields row and col are asked for just on
        // Cell keys. Another key type has to bring its own operator<.
        if constexpr (std::is_same_v<typename Map::key_type, Cell>) {
            return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
        } else {
            return a.first < b.first;
        }
    });
    return out;
}
using CellFlags = std::vector<std::pair<Cell, std::uint8_t>>;

// A record with n column names and everything else at its default. The names c0, c1 and so on
// differ from the letters a sheet gives unnamed columns, so a test can tell a restored name from a
// filled-in one.
ProjectSheet names(std::size_t n) {
    ProjectSheet s;
    for (std::size_t i = 0; i < n; ++i) s.column_names.push_back("c" + std::to_string(i));
    return s;
}

TEST(RestoreSheet, ColumnsWidthsAndHiddenRows) {
    {
        auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
        // Three names and two widths for a sheet of 26 columns: indexes 0 to 2 keep the record's
        // names and 3 to 25 take their letters, while column 2, the first without a recorded
        // width, takes 80.
        ProjectSheet s = names(3);
        s.col_widths = {50.0f, 60.0f};
        restore_sheet_rows(t, s, {});
        ASSERT_EQ(t.view.column_names.size(), 26u);
        EXPECT_EQ(t.view.column_names[2], "c2");
        EXPECT_EQ(t.view.column_names[3], "D");
        EXPECT_EQ(t.view.column_names[25], "Z");
        EXPECT_EQ(t.view.visible_cols.size(), 26u);
        ASSERT_EQ(t.view.col_widths.size(), 26u);
        EXPECT_EQ(t.view.col_widths[1], 60.0f);
        EXPECT_EQ(t.view.col_widths[2], 80.0f);
    }
    {
        auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
        // More names than 26 make the name and width lists longer, but the record lists no visible
        // columns, so the display stays at its first 26.
        restore_sheet_rows(t, names(30), {});
        EXPECT_EQ(t.view.column_names.size(), 30u);
        EXPECT_EQ(t.view.visible_cols.size(), 26u);  // columns 0 to 25 show
        EXPECT_EQ(t.view.col_widths.size(), 30u);
    }
    {
        auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
        ProjectSheet s = names(26);
        // Column 40 lies past the 26 names. The widths must reach it, which takes 40 + 1 = 41
        // entries, and the display holds exactly the two listed columns.
        s.visible_cols = {0, 40};
        restore_sheet_rows(t, s, {});
        EXPECT_EQ(t.view.col_widths.size(), 41u);
        EXPECT_EQ(t.view.visible_cols, (std::vector<std::uint64_t>{0, 40}));
    }
    {
        auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
        ProjectSheet s = names(1);
        s.rows = {{"r0"}, {"r1"}, {"r2"}, {"r3"}, {"r4"}};
        // With neither a filter nor a hidden list in the record, the rows missing from
        // visible_rows count as hidden: of rows 0 to 4 without 0 and 2, that leaves 1, 3 and 4.
        s.visible_rows = {0, 2};
        restore_sheet_rows(t, s, {});
        EXPECT_EQ(t.view.hidden_rows, (std::unordered_set<std::uint64_t>{1, 3, 4}));
        // A hidden list that is not empty wins over what visible_rows would give. Row 7 stays in
        // the set although the record has five rows, and 1, 3 and 4 are not added to it.
        s.hidden_rows = {7};  // used as it stands
        auto u_owner = fresh_sheet();
    DataTable& u = *u_owner;
        restore_sheet_rows(u, s, {});
        EXPECT_EQ(u.view.hidden_rows, (std::unordered_set<std::uint64_t>{7}));
    }
}

TEST(RestoreSheet, RowsAFilterLeavesOutAreNotHidden) {
    ProjectSheet s = names(1);
    s.rows = {{"h"}, {"a"}, {"b"}, {"a"}, {"b"}};
    s.visible_rows = {0, 1, 3, 5};  // the filter keeps "a"
    // The filter state is what makes this differ from the plain case: rows 2 and 4 hold "b" and
    // are missing from visible_rows, but the filter accounts for them. Recording them as hidden
    // too would keep them away after the filter is gone.
    s.filter_state = SheetFilterState{0, 4, {0}, {{0, {"a", "h"}}}};
    auto owner = fresh_sheet();
    DataTable& t = *owner;
    restore_sheet_rows(t, s, {});
    EXPECT_TRUE(t.view.hidden_rows.empty());
    EXPECT_EQ(t.view.visible_rows, (std::vector<std::uint64_t>{0, 1, 3, 5}));
    // Takes the filter off by hand, both the switch and the column conditions, and then rebuilds.
    // Had rows 2 and 4 been put among the hidden rows, the rebuild would still leave them out and
    // the list would not be empty.
    t.filter.filter_enabled = false;
    t.filter.columns = std::make_shared<std::map<std::uint64_t, datatable::ColumnFilter>>();
    t.rebuild_visible_rows();
    EXPECT_TRUE(t.view.visible_rows.empty());  // every row shows
}

TEST(RestoreSheet, RowsMovedOutOfOrderKeepTheirOrder) {
    ProjectSheet s = names(1);
    s.rows = {{"r0"}, {"r1"}, {"r2"}, {"r3"}};
    // The list gives an order as well as a choice of rows, so it must not come back sorted. Row 1
    // is missing from it and is named as hidden.
    s.visible_rows = {2, 0, 3};
    s.hidden_rows = {1};
    auto owner = fresh_sheet();
    DataTable& t = *owner;
    restore_sheet_rows(t, s, {});
    EXPECT_EQ(t.view.visible_rows, (std::vector<std::uint64_t>{2, 0, 3}));
    // Once nothing is hidden, row 1 has no place in the recorded order. The rebuild puts it after
    // the rows that have one, giving 2, 0, 3, 1, and does not sort the list back to sheet order.
    t.view.hidden_rows.clear();
    t.rebuild_visible_rows();
    EXPECT_EQ(t.view.visible_rows, (std::vector<std::uint64_t>{2, 0, 3, 1}));
}

// The texts a restore gives for rows and edits in any arrangement: each
// cell holds its last edit (an empty one clears it) or else its row text,
// and the formulas among them are recalculated.
TEST(RestoreSheet, EditsLaidOverTheRowsInAnyOrder) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::vector<CellEdit> edits;
        std::vector<std::pair<Cell, std::string>> texts;   // every text, in sheet order
        std::vector<std::pair<Cell, std::string>> values;  // shown values after the restore
    };
    // Builds an edit with both optional members empty, so no saved value travels with a formula.
    // What the cell shows can then come just from the row texts or from a calculation.
    const auto edit = [](std::uint64_t r, std::uint64_t c, std::string v) {
        return CellEdit{r, c, std::move(v), std::nullopt, std::nullopt};
    };
    // In the second case A1 is =B1*3 with B1 at 2, which gives 6, and D1 is =A1+1, which gives 7,
    // so a formula laid before a row text must still see it. In the fourth case C1 has two edits
    // and the later =A1+B1 holds; A1 was edited to 5 and B1 was cleared, which counts as 0, so C1
    // shows 5.
    const std::vector<Case> cases = {
        {"in sheet order",
         {{"1", "2", "3"}, {"4", "5", "9"}},
         {edit(0, 2, "=A1+B1"), edit(1, 2, "=A2+B2")},
         {{{0, 0}, "1"}, {{0, 1}, "2"}, {{0, 2}, "=A1+B1"}, {{1, 0}, "4"}, {{1, 1}, "5"}, {{1, 2}, "=A2+B2"}},
         {{{0, 2}, "3"}, {{1, 2}, "9"}}},
        {"between, before and after the row texts and past the rows",
         {{"", "2"}, {"7"}},
         {edit(0, 0, "=B1*3"), edit(0, 3, "=A1+1"), edit(1, 2, "x"), edit(4, 1, "=A2")},
         {{{0, 0}, "=B1*3"}, {{0, 1}, "2"}, {{0, 3}, "=A1+1"}, {{1, 0}, "7"}, {{1, 2}, "x"}, {{4, 1}, "=A2"}},
         {{{0, 0}, "6"}, {{0, 3}, "7"}, {{4, 1}, "7"}}},
        {"an empty edit clears the row text",
         {{"1", "2"}},
         {edit(0, 1, "")},
         {{{0, 0}, "1"}},
         {}},
        {"out of order, the last edit of a cell holding",
         {{"1", "2", "0"}},
         {edit(0, 2, "=A1"), edit(0, 0, "5"), edit(0, 2, "=A1+B1"), edit(0, 1, "")},
         {{{0, 0}, "5"}, {{0, 2}, "=A1+B1"}},
         {{{0, 2}, "5"}}},
        {"the same cell twice in a row",
         {{"1", "0"}},
         {edit(0, 1, "=A1"), edit(0, 1, "=A1*4")},
         {{{0, 0}, "1"}, {{0, 1}, "=A1*4"}},
         {{{0, 1}, "4"}}},
    };
    for (const Case& c : cases) {
        auto owner = fresh_sheet();
        DataTable& t = *owner;
        ProjectSheet s = names(4);
        s.rows = c.rows;
        s.cell_edits = c.edits;
        restore_sheet_rows(t, s, {});
        std::vector<std::pair<Cell, std::string>> got;
        // Collects every text the sheet holds, not just the expected cells. A cleared cell must
        // therefore be absent from the map; an empty string left in it would fail the comparison.
        for (const auto& [cell, text] : sorted_entries(*t.content.cell_texts)) got.emplace_back(cell, text);
        EXPECT_EQ(got, c.texts) << c.name;
        // cell_texts holds what was typed, so a formula appears there as its source. Its result
        // has to be asked for separately.
        for (const auto& [cell, value] : c.values) EXPECT_EQ(t.stored_value_text(cell.row, cell.col), value) << c.name;
    }
}

// A sheet restored again over what it shows: the second record's formulas
// show what they compute over its texts, its plain texts show as typed, and
// nothing of the first record's values stays behind.
TEST(RestoreSheet, ASecondRestoreShowsOnlyTheSecondRecord) {
    auto owner = fresh_sheet();
    DataTable& t = *owner;
    ProjectSheet first = names(3);
    // The saved texts in the third column agree with the formulas laid over them: 1 + 2 = 3 and 4
    // * 5 = 20. Cell {1, 2} thus has a computed value before the second restore, which turns it
    // into a plain text.
    first.rows = {{"1", "2", "3"}, {"4", "5", "20"}};
    first.cell_edits = {CellEdit{0, 2, "=A1+B1", std::nullopt, std::nullopt},
                        CellEdit{1, 2, "=A2*B2", std::nullopt, std::nullopt}};
    restore_sheet_rows(t, first, {});
    ASSERT_EQ(t.stored_value_text(1, 2), "20");
    ProjectSheet second = names(3);
    // The second record differs in each kind of cell: C1 is a formula again over new numbers (10 +
    // 2 = 12), C2 is now the plain text "x" with no edit, and C3 is a new formula saved with the
    // stale text 99, which must give way to 12 * 2 = 24.
    second.rows = {{"10", "2", "12"}, {"4", "5", "x"}, {"", "", "99"}};
    second.cell_edits = {CellEdit{0, 2, "=A1+B1", std::nullopt, std::nullopt},
                         CellEdit{2, 2, "=C1*2", std::nullopt, std::nullopt}};
    restore_sheet_rows(t, second, {});
    EXPECT_EQ(t.stored_value_text(0, 2), "12");
    EXPECT_EQ(t.stored_value_text(1, 2), "x");
    EXPECT_EQ(t.stored_value_text(2, 2), "24");
    // Asks the map itself, because the shown text alone would not tell whether the 20 computed for
    // the first record is still stored under this cell.
    EXPECT_EQ(t.content.cell_values->count(Cell{1, 2}), 0u);
    // The result tests false when the entry went through. With A1 at 1, C1 becomes 1 + 2 = 3 and
    // C3 becomes 6, so the change has to travel through two formulas, both from the second record.
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "1"));
    EXPECT_EQ(t.stored_value_text(2, 2), "6");
}

TEST(RestoreSheet, FormulasCursorAndForeignTextFlags) {
    auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
    ProjectSheet s = names(2);
    s.rows = {{"42", "84"}};
    s.cell_edits.push_back(CellEdit{0, 1, "=A1*2", std::nullopt, std::nullopt});
    s.cursor_row = 5;  // without a column: A1
    restore_sheet_rows(t, s, {});
    EXPECT_EQ(t.cell_input_text(0, 1), "=A1*2");
    // The saved row text and the computed result are both 84, so this check cannot tell them
    // apart. The entry of 5 that follows does: a value merely copied from the record would stay at
    // 84.
    EXPECT_EQ(t.stored_value_text(0, 1), "84");
    EXPECT_EQ(t.view.cursor, (Cell{0, 0}));
    // Recalculated where the user meets it.
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "5"));
    EXPECT_EQ(t.stored_value_text(0, 1), "10");

    // A workbook from another program: "@" marks text.
    ProjectSheet w = names(3);
    // Four formats that cross each other: a text cell in the numeric column 0, a number cell in
    // the text column 1, and the two columns themselves. Cell flags and column flags must come out
    // separately.
    CellStyleRecord text_cell;
    text_cell.row = 1;
    text_cell.col = 0;
    text_cell.number_format = "@";
    CellStyleRecord number_cell;
    number_cell.row = 2;
    number_cell.col = 1;
    number_cell.number_format = "0.00";
    AxisStyleRecord numeric_col;
    numeric_col.index = 0;
    numeric_col.number_format = "0.00";
    AxisStyleRecord text_col;
    text_col.index = 1;
    text_col.number_format = "@";
    w.cell_styles = {text_cell, number_cell};
    w.col_styles = {numeric_col, text_col};
    w.cell_type_flags = {{9, 9, 1}};  // the file's own flags are not used
    auto f_owner = fresh_sheet();
    DataTable& f = *f_owner;
    // The second member says that the workbook comes from another program, so type flags are
    // worked out from the number formats. The "@" cell gets 1, and the number cell in column 1
    // gets an explicit 0, which sets it apart from its column's flag of 1. The numeric column
    // needs no flag at all.
    restore_sheet_rows(f, w, {"Book", true});
    EXPECT_EQ(sorted_entries(*f.format.cell_type_flags), (CellFlags{{Cell{1, 0}, 1}, {Cell{2, 1}, 0}}));
    EXPECT_EQ(*f.format.col_type_flags, (datatable::AxisFlagMap{{1, 1}}));
    auto own_owner = fresh_sheet();
    DataTable& own = *own_owner;
    // The same record taken as the program's own: now the recorded flag at {9, 9} is used and the
    // number formats add no cell flags.
    restore_sheet_rows(own, w, {"Book", false});
    EXPECT_EQ(sorted_entries(*own.format.cell_type_flags), (CellFlags{{Cell{9, 9}, 1}}));
}

// Another program's workbook draws every line style of its format; the
// sheet paints each with the nearest line it has (the dash-dot family as
// dashes or dots) rather than leaving the side bare.
TEST(RestoreSheet, AnotherProgramsBorderLinesAreDrawn) {
    const char* styles[] = {"thin",         "medium",        "thick",           "dashed",     "dotted",
                            "double",       "hair",          "mediumDashed",    "dashDot",    "dashDotDot",
                            "slantDashDot", "mediumDashDot", "mediumDashDotDot"};
    constexpr std::uint8_t kDashed = sheetcore::BorderLineStyle::Dashed;
    constexpr std::uint8_t kDotted = sheetcore::BorderLineStyle::Dotted;
    // Runs parallel to styles, so the two arrays must keep the same length and order. For example
    // dashDot at index 8 is expected as dots, while mediumDashDot at index 11 is expected as
    // dashes.
    const std::uint8_t drawn[] = {1, 2, 3, kDashed, kDotted, 6, 7, kDashed, kDotted, kDotted, kDashed, kDashed, kDashed};
    // A plain border and a plain cell format take index 0, which moves line style i to index i +
    // 1. The count of 14 is the 13 styles and this plain one.
    std::string borders = "<borders count=\"14\"><border/>";
    std::string xfs = "<cellXfs><xf borderId=\"0\"/>";
    std::string cells;
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        borders += fmt::format("<border><left style=\"{0}\"/><right style=\"{0}\"/><top style=\"{0}\"/>"
                               "<bottom style=\"{0}\"/></border>",
                               styles[i]);
        xfs += fmt::format("<xf borderId=\"{}\" applyBorder=\"1\"/>", i + 1);
        // Style i ends up on column A of row i + 1, through cell format i + 1 and border i + 1.
        // The first cell, A1, is therefore drawn with "thin"; the sheet counts rows from 0, so it
        // is read back at row i.
        cells += fmt::format("<row r=\"{0}\"><c r=\"A{0}\" s=\"{0}\"><v>{0}</v></c></row>", i + 1);
    }
    xlsx::ZipWriter zip;
    // ASSERT_TRUE returns without a value when it fails, so it can be used here just because the
    // lambda returns nothing.
    auto add = [&](const char* name, std::string data) {
        ASSERT_TRUE(zip.add(name, std::move(data), xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    };
    // The parts have to point at each other correctly: the workbook names the sheet by the id
    // rId1, the relationships part resolves that id to worksheets/s.xml, and the cells there refer
    // to the formats by their index in styles.xml.
    add("xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Lines\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/s.xml\"/></Relationships>");
    add("xl/styles.xml", "<styleSheet>" + borders + "</borders>" + xfs + "</cellXfs></styleSheet>");
    add("xl/worksheets/s.xml", "<worksheet><sheetData>" + cells + "</sheetData></worksheet>");
    auto bytes = zip.finish();
    ASSERT_TRUE(bytes) << bytes.message();
    auto opened = project_from_bytes(*bytes, "/tmp/lines.xlsx");
    ASSERT_TRUE(opened) << opened.message();

    auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
    restore_sheet(t, opened->sheets.at(0), {"Lines", true});
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        const datatable::render::CellTextStyle s = datatable::render::resolve_cell_text_style(i, 0, t.format);
        // All four sides of a border were written with the same style, so the order in which the
        // array holds them does not matter to this check.
        EXPECT_EQ(s.border.sides, (std::array<std::uint8_t, 4>{drawn[i], drawn[i], drawn[i], drawn[i]})) << styles[i];
    }
}

// The record saved as a one-sheet project file, the file opened again and
// its sheet restored into `back` under the name "Data".
void restore_after_reopening(DataTable& back, const ProjectSheet& record, const std::string& dir_prefix) {
    // The process id in the folder name keeps test programs that run at the same time from writing
    // over each other's file.
    const auto dir = std::filesystem::temp_directory_path() / (dir_prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Project project = testing::one_sheet_project(record);
    ASSERT_TRUE(project_save(project, dir / "p.vantor", std::nullopt, std::nullopt));
    auto opened = project_open((dir / "p.vantor").string(), std::nullopt);
    // Removed before the result is looked at, so the folder also goes when opening fails. The
    // restore that follows then works from the opened project alone, with the file already gone.
    std::filesystem::remove_all(dir);
    // A failing assertion returns from this helper and not from the test that called it. Callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE so that they stop as well and do not go on with an
    // empty sheet.
    ASSERT_TRUE(opened) << opened.message();
    restore_sheet_rows(back, opened->sheets.at(0), {"Data", false});
}

// A sheet with more texts and formulas than a restore and a
// recalculation write cell by cell: every cell keeps its text, and every
// formula shows its own result over the value saved with it, whether that
// was stale, the same, a text or an error; the values follow a later edit.
TEST(RestoreSheet, ManyCellsKeepTheirTextsAndFormulasShowTheirOwnResults) {
    constexpr std::size_t kRows = 70'000;
    auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
    ProjectSheet s = names(3);
    struct Case {
        const char* formula;  // {} is the row's own number
        const char* saved;    // the shown text kept in the file
    };
    const Case cases[] = {
        {"=A{}*2", "-1"},         // stale number
        {"=\"t\"&A{}", "old"},    // text over a stale text
        {"=1/0", "#DIV/0!"},      // error, saved the same
        {"=A{}+1", nullptr},      // saved the same as computed
    };
    // Works out the result without the sheet, by the same cycle of four as the cases. Column A of
    // row r holds r + 1, so r = 1 gives "t2" and r = 3 gives 4 + 1 = 5.
    const auto expected = [](std::size_t r) {
        const std::size_t a = r + 1;
        switch (r % 4) {
            case 0: return std::to_string(a * 2);
            case 1: return "t" + std::to_string(a);
            case 2: return std::string("#DIV/0!");
            default: return std::to_string(a + 1);
        }
    };
    for (std::size_t r = 0; r < kRows; ++r) {
        const Case& c = cases[r % 4];
        // The pattern is chosen while the test runs, and fmt checks patterns at compile time
        // unless told otherwise by fmt::runtime. "=1/0" has no placeholder, and fmt ignores the
        // argument left over.
        const std::string formula = fmt::format(fmt::runtime(c.formula), r + 1);
        // A third column with a note on every third row, empty elsewhere.
        s.rows.push_back({std::to_string(r + 1), c.saved ? std::string(c.saved) : expected(r), r % 3 ? "" : "note"});
        s.cell_edits.push_back(CellEdit{r, 1, formula, std::nullopt, std::nullopt});
    }
    restore_sheet_rows(t, s, {});
    // Mismatches are counted and checked once at the end, so a broken restore prints one number
    // and not a message for each of the 70,000 rows.
    std::size_t wrong = 0, wrong_texts = 0;
    for (std::size_t r = 0; r < kRows; ++r) {
        wrong += t.stored_value_text(r, 1) != expected(r);
        wrong_texts += t.cell_input_text(r, 0) != std::to_string(r + 1) ||
                       t.cell_input_text(r, 1) != fmt::format(fmt::runtime(cases[r % 4].formula), r + 1) ||
                       t.cell_input_text(r, 2) != (r % 3 ? "" : "note");
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(wrong_texts, 0u);
    const datatable::CellTextMap& texts = *t.content.cell_texts;
    // Two texts on each row and a note on every third, counting from row 0: 140,000 + 70,002 / 3 =
    // 163,334. The empty third cells must not be stored as texts.
    EXPECT_EQ(texts.size(), 2 * kRows + (kRows + 2) / 3);
    // Walks the map and counts, because the size it reports and the entries it really holds could
    // drift apart when many cells are written at once.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(texts.begin(), texts.end())), texts.size());
    EXPECT_EQ(t.stored_value_text(1, 1), "t2");
    EXPECT_EQ(t.stored_value_text(kRows - 1, 1), expected(kRows - 1));
    // One value per formula, and the map counts what it holds.
    const datatable::CellValueMap& values = *t.content.cell_values;
    EXPECT_EQ(values.size(), kRows);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(values.begin(), values.end())), kRows);
    // Recalculated where the user meets it.
    ASSERT_FALSE(datatable::enter_cell_text(t, 4, 0, "100"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 5, 0, "x"));
    // Row 4 is a doubling formula, so 100 gives 200, and row 5 joins "t" to its neighbour, giving
    // "tx". Rows 6 and 7 were not touched and keep their results; for row 7 that is 8 + 1 = 9.
    EXPECT_EQ(t.stored_value_text(4, 1), "200");
    EXPECT_EQ(t.stored_value_text(5, 1), "tx");
    EXPECT_EQ(t.stored_value_text(6, 1), "#DIV/0!");
    EXPECT_EQ(t.stored_value_text(7, 1), "9");
}

TEST(SheetRecord, SheetMembersSurviveAProjectFile) {
    auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "42"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 1, "=A1*2"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "text, with \"quotes\""));
    ASSERT_FALSE(datatable::enter_cell_text(t, 4, 2, "far"));
    t.view.cursor = Cell{1, 0};
    // With the anchor on the cursor the selection is the single cell {1, 0}, so the bold style
    // lands there and nowhere else.
    t.view.selection_anchor = t.view.cursor;
    t.apply_style_to_selection(sheetcore::StyleChange::plain(sheetcore::StyleChange::Kind::Bold));
    t.set_col_widths({2}, 140.0f);
    t.view.hidden_rows = {3};
    t.view.hidden_cols = {5};
    // The hidden sets were written directly, which does not by itself change the lists of shown
    // columns and rows. Both are rebuilt before the rest of the view is set up.
    t.rebuild_visible_cols();
    t.rebuild_visible_rows();
    t.apply_freeze(1, 1);
    t.view.scroll_offset[0] = 12.5f;
    // Moved only after the style was applied, since styling works on the selection. The cell is
    // away from A1, so a cursor lost on the way would show.
    t.view.cursor = Cell{4, 2};
    t.format.row_type_flags = std::make_shared<const datatable::AxisFlagMap>(datatable::AxisFlagMap{{6, 1}});
    (void)t.load_merges(std::vector<sheetcore::MergeRecord>{{6, 0, 2, 3}});
    t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{0, 0, "https://example.org", "site"}});
    datatable::ValidationRule rule;
    rule.kind = "list";
    rule.range = formula::CellRange{8, 0, 9, 0};
    rule.formula1 = "a,b";
    datatable::set_validation_rules(t, {rule});
    t.replace_row_heights({{2, 40.0f}});

    // Settings that the window keeps next to the sheet. The tab colour has to reach the record
    // from here, while the height of row 2 is given both here and on the sheet to see which one is
    // taken.
    ExcelSheetExtras window;
    window.tab_color = RgbaColor{1, 0, 0, 1};
    window.row_heights = {{2, 99.0f}};  // read when the file was opened: the sheet wins
    auto collected = collect_sheet_record(t, {"Data", &window});
    ASSERT_TRUE(collected) << collected.message();
    const ProjectSheet first = std::move(*collected);
    // Four cells were typed in, but just the formula becomes an edit; the plain texts go into the
    // rows. The formula's result 84 is kept twice, with the edit and as the row text.
    ASSERT_EQ(first.cell_edits.size(), 1u);
    EXPECT_EQ(first.cell_edits[0].cached_value, "84");
    EXPECT_EQ(first.rows[0][1], "84");
    // The sheet's height of 40 is recorded as 30, three quarters of it, and the window's 99 is
    // gone. Restoring turns the 30 back into 40, as checked below on the reopened sheet.
    EXPECT_EQ(first.excel.row_heights, (std::vector<RowHeightRecord>{{2, 30.0f}}));
    EXPECT_EQ(first.excel.tab_color, window.tab_color);

    auto back_owner = fresh_sheet();
    DataTable& back = *back_owner;
    ASSERT_NO_FATAL_FAILURE(restore_after_reopening(back, first, "vx-sheet-record-"));
    EXPECT_EQ(back.stored_value_text(0, 1), "84");
    EXPECT_EQ(back.view.row_heights.at(2), 40.0f);
    // Collected with the same window settings as the first time, so any difference between the two
    // records comes from the trip through the file and the restore.
    auto collected_again = collect_sheet_record(back, {"Data", &window});
    ASSERT_TRUE(collected_again) << collected_again.message();
    const ProjectSheet second = std::move(*collected_again);
    EXPECT_EQ(second.column_names, first.column_names);
    EXPECT_EQ(second.rows, first.rows);
    EXPECT_EQ(second.cell_edits, first.cell_edits);
    EXPECT_EQ(second.visible_cols, first.visible_cols);
    EXPECT_EQ(second.hidden_rows, first.hidden_rows);
    EXPECT_EQ(second.col_widths, first.col_widths);
    EXPECT_EQ(second.frozen_rows, 1u);
    EXPECT_EQ(second.frozen_cols, 1u);
    EXPECT_EQ(second.h_scroll, 12.5f);
    EXPECT_EQ(second.cursor_row, first.cursor_row);
    EXPECT_EQ(second.cursor_col, first.cursor_col);
    EXPECT_EQ(second.cell_styles, first.cell_styles);
    EXPECT_EQ(second.row_type_flags, first.row_type_flags);
    EXPECT_EQ(second.merges, first.merges);
    EXPECT_EQ(second.excel, first.excel);
    // Compares the records as a whole. The checks above it cover single members, so that a failure
    // names the one that changed.
    EXPECT_EQ(second, first);
}

// A cell formatted as plain text reads as its text to formulas after the
// project is saved and opened again, as before.
TEST(SheetRecord, PlainTextCellsReadAsTextAfterReopening) {
    auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
    t.view.cursor = Cell{0, 0};
    t.view.selection_anchor = t.view.cursor;
    const auto plain = datatable::number_format_command("zorbel::FormatNumberPlainText", "$");
    ASSERT_TRUE(plain);
    t.apply_number_format(plain->change, plain->text);
    // A1 and A2 get the same characters, but just A1 was given the plain text format, and before
    // the entry. Any difference between the two cells in a formula comes from that format.
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "007"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "007"));
    // LEN(A1) is 3 because the zeros of "007" are kept, and COUNT finds one number in A1:A2
    // because A1 is text and A2 is the number 7. Together they read "3|1"; with the format lost,
    // COUNT would find two.
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 1, "=LEN(A1)&\"|\"&COUNT(A1:A2)"));
    auto collected = collect_sheet_record(t, {"Data", nullptr});
    ASSERT_TRUE(collected) << collected.message();
    EXPECT_EQ(t.stored_value_text(0, 1), "3|1");

    auto back_owner = fresh_sheet();
    DataTable& back = *back_owner;
    ASSERT_NO_FATAL_FAILURE(restore_after_reopening(back, *collected, "vx-text-flags-"));
    // This text could simply be the value saved with the formula, so it does not prove that the
    // flag came back. The new ISTEXT formula has no saved value and must read the flags.
    EXPECT_EQ(back.stored_value_text(0, 1), "3|1");
    // The formula is evaluated again over the restored flags.
    ASSERT_FALSE(datatable::enter_cell_text(back, 0, 2, "=ISTEXT(A1)&ISTEXT(A2)"));
    (void)collect_sheet_record(back, {"Data", nullptr});
    EXPECT_EQ(back.stored_value_text(0, 2), "TRUEFALSE");
}

// The array under "conditional_rules" in a metadata document, as written
// but for the white space between its tokens.
std::string conditional_rules_json(const std::string& doc) {
    // Finds the quoted key, takes the first '[' after it and copies up to the bracket that closes
    // it. Without the key, or without a complete array after it, the result is empty, which then
    // fails the comparison with the expected text.
    const std::string key = "\"conditional_rules\"";
    std::size_t at = doc.find(key);
    if (at == std::string::npos) return {};
    at = doc.find('[', at + key.size());
    if (at == std::string::npos) return {};
    // Without the white space between tokens.
    std::string out;
    bool in_text = false;
    // d is the number of brackets and braces now open, both kinds together. For [ {"a": 1} ] it
    // runs 1, 2, 1, 0, and at 0 the text [{"a":1}] is returned. Brackets inside quoted text are
    // not counted.
    for (std::size_t i = at, d = 0; i < doc.size(); ++i) {
        const char c = doc[i];
        if (in_text) {
            out += c;
            // An escaped character is copied together with its backslash, so the \" in a text such
            // as "say \"hi\"" does not end the string early. If it did, spaces would be dropped
            // and brackets counted inside the text.
            if (c == '\\' && i + 1 < doc.size()) out += doc[++i];
            else if (c == '"') in_text = false;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        out += c;
        if (c == '"') in_text = true;
        else if (c == '[' || c == '{') ++d;
        else if ((c == ']' || c == '}') && --d == 0) return out;
    }
    return {};
}

// Every kind of rule through a project file: the rules' JSON as the file
// holds it, and the same rules on the reopened sheet. Colours keep all four
// components as given, a transparent black one included.
TEST(SheetRecord, ConditionalRulesOfEveryKindSurviveAProjectFile) {
    using datatable::Condition;
    using datatable::ScaleBound;
    using sheetcore::Rgba;
    // The range follows from the id, from row id to row id + 9 over columns 0 to 2, so rule 1 is
    // written as [1,0,10,2]. No two rules share a range, and a mixed-up pair would show.
    auto rule = [](std::uint32_t id, Condition condition, datatable::RuleEffect effect) {
        datatable::ConditionalRule r;
        r.id = id;
        r.range = formula::CellRange{id, 0, id + 9, 2};
        r.condition = std::move(condition);
        r.effect = std::move(effect);
        return r;
    };
    auto condition = [](Condition::Kind kind) {
        Condition c;
        c.kind = kind;
        return c;
    };
    Condition between = condition(Condition::Between);
    between.lo = -1.5;
    between.hi = 20;
    Condition contains = condition(Condition::TextContains);
    contains.text = "say \"hi\"";
    Condition top = condition(Condition::TopN);
    top.n = 10;
    top.percent = true;
    Condition greater = condition(Condition::GreaterThan);
    greater.value = 2.5;

    datatable::ConditionalRules rules;
    rules.push_back(rule(1, condition(Condition::IsNotBlank),
                         datatable::ColorScaleEffect{{{ScaleBound{ScaleBound::Min}, Rgba{1, 0, 0, 1}},
                                                      {ScaleBound{ScaleBound::Max}, Rgba{0, 1, 0, 1}}}}));
    // Covers the bounds that carry a number: Number uses the third member, here -4.25, and
    // Percentile the second, here 50. The first stop is transparent black, whose four zeros must
    // not be taken for a missing colour.
    rules.push_back(rule(2, condition(Condition::IsNotBlank),
                         datatable::ColorScaleEffect{{{ScaleBound{ScaleBound::Number, 0, -4.25}, Rgba{0, 0, 0, 0}},
                                                      {ScaleBound{ScaleBound::Percentile, 50}, Rgba{1, 1, 0, 0.5f}},
                                                      {ScaleBound{ScaleBound::Max}, Rgba{0.2f, 0.4f, 0.6f, 1}}}}));
    rules.push_back(rule(3, condition(Condition::IsNotBlank),
                         datatable::DataBarEffect{Rgba{0.1f, 0.2f, 0.3f, 0.75f}, ScaleBound{ScaleBound::Percent, 10},
                                                  ScaleBound{ScaleBound::Number, 0, 100}, true, false}));
    rules.push_back(rule(4, condition(Condition::IsNotBlank),
                         datatable::IconSetEffect{datatable::IconSetKind::ThreeTrafficLights}));
    rules.push_back(rule(5, between, datatable::SolidEffect{Rgba{1, 0, 0, 1}, Rgba{0, 0, 1, 0.5f}, true, true}));
    rules.push_back(rule(6, contains, datatable::SolidEffect{std::nullopt, std::nullopt, true, false}));
    // The fill is four zeros and the font colour is absent. In the file these must stay different,
    // [0.0,0.0,0.0,0.0] for the one and null for the other.
    rules.push_back(rule(7, top, datatable::SolidEffect{Rgba{0, 0, 0, 0}, std::nullopt, false, true}));
    datatable::ConditionalRule last = rule(8, greater, datatable::SolidEffect{std::nullopt, Rgba{0.5f, 0.5f, 0.5f, 1}, false, false});
    // The last rule turns both switches away from the values the others are written with, so a
    // file that ignored them would be noticed.
    last.stop_if_true = true;
    last.enabled = false;
    rules.push_back(last);

    auto t_owner = fresh_sheet();
    DataTable& t = *t_owner;
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "42"));
    t.install_conditional_rules(std::make_shared<const datatable::ConditionalRules>(rules));
    auto collected = collect_sheet_record(t, {"Data", nullptr});
    ASSERT_TRUE(collected) << collected.message();

    const auto dir = std::filesystem::temp_directory_path() / ("vx-rule-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string package;
    // Besides writing the file, the call hands back the package's bytes in the last argument. The
    // written JSON is read from those, the rules themselves from the file on disk.
    ASSERT_TRUE(project_save(testing::one_sheet_project(*collected), dir / "p.vantor", std::nullopt, std::nullopt,
                             nullptr, &package));
    auto opened = project_open((dir / "p.vantor").string(), std::nullopt);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(opened) << opened.message();

    const std::string written = conditional_rules_json(testing::part(package, "customXml/metadata.json").value_or(""));
    // Colours are held as floats and written with the digits of the nearest double, so 0.2f
    // appears as 0.20000000298023224 and reads back to the same float. Whole floating values keep
    // a ".0", while ids, percentages and counts are written as integers.
    EXPECT_EQ(written,
        R"([{"id":1,"range":[1,0,10,2],"condition":"IsNotBlank",)"
        R"("effect":{"ColorScale":{"stops":[["Min",[1.0,0.0,0.0,1.0]],["Max",[0.0,1.0,0.0,1.0]]]}})"
        R"(,"stop_if_true":false,"enabled":true},)"
        R"({"id":2,"range":[2,0,11,2],"condition":"IsNotBlank",)"
        R"("effect":{"ColorScale":{"stops":[[{"Number":-4.25},[0.0,0.0,0.0,0.0]],[{"Percentile":50},[1.0,1.0,0.0,0.5]],["Max",[0.20000000298023224,0.4000000059604645,0.6000000238418579,1.0]]]}})"
        R"(,"stop_if_true":false,"enabled":true},)"
        R"({"id":3,"range":[3,0,12,2],"condition":"IsNotBlank",)"
        R"("effect":{"DataBar":{"color":[0.10000000149011612,0.20000000298023224,0.30000001192092896,0.75],"min":{"Percent":10},"max":{"Number":100.0},"gradient":true,"show_value":false}})"
        R"(,"stop_if_true":false,"enabled":true},)"
        R"({"id":4,"range":[4,0,13,2],"condition":"IsNotBlank",)"
        R"("effect":{"IconSet":"ThreeTrafficLights"},"stop_if_true":false,"enabled":true},)"
        R"({"id":5,"range":[5,0,14,2],"condition":{"Between":{"lo":-1.5,"hi":20.0}},)"
        R"("effect":{"Solid":{"fill":[1.0,0.0,0.0,1.0],"font_color":[0.0,0.0,1.0,0.5],"bold":true,"italic":true}})"
        R"(,"stop_if_true":false,"enabled":true},)"
        R"({"id":6,"range":[6,0,15,2],"condition":{"TextContains":"say \"hi\""},)"
        R"("effect":{"Solid":{"fill":null,"font_color":null,"bold":true,"italic":false}})"
        R"(,"stop_if_true":false,"enabled":true},)"
        R"({"id":7,"range":[7,0,16,2],"condition":{"TopN":{"n":10,"percent":true}},)"
        R"("effect":{"Solid":{"fill":[0.0,0.0,0.0,0.0],"font_color":null,"bold":false,"italic":true}})"
        R"(,"stop_if_true":false,"enabled":true},)"
        R"({"id":8,"range":[8,0,17,2],"condition":{"GreaterThan":2.5},)"
        R"("effect":{"Solid":{"fill":null,"font_color":[0.5,0.5,0.5,1.0],"bold":false,"italic":false}})"
        R"(,"stop_if_true":true,"enabled":false}])");

    auto back_owner = fresh_sheet();
    DataTable& back = *back_owner;
    restore_sheet_rows(back, opened->sheets.at(0), {"Data", false});
    ASSERT_TRUE(back.conditional.conditional_rules);
    EXPECT_EQ(*back.conditional.conditional_rules, rules);
}

TEST(SheetRecord, PivotsTakeTheirDefinitionFromTheWindowAndTheirAnchorFromTheSheet) {
    auto owner = fresh_sheet();
    DataTable& t = *owner;
    // The first pivot has its anchor at row 4, column 2 and an output size of 5 by 3; the second
    // has just an anchor at row 30. Neither carries a definition of its own.
    t.view.embedded_pivots = {datatable::EmbeddedPivot{4, 2, 5, 3}, datatable::EmbeddedPivot{30, 0, 0, 0}};
    EmbeddedPivotRecord defined;
    defined.id = "p1";
    defined.anchor_row = 1;  // where the pivot sat when its file was opened
    defined.source_sheet = "Data";
    defined.config.source_sheet = "Data";
    defined.config.row_fields = {"region"};
    defined.config.value_fields = {ValueField{"sales", Aggregation::Average, "Mean sales"}};
    defined.config.filters = {PivotFilter{"year", {"2024"}, true}};
    defined.config.show_col_totals = true;
    defined.config.source_row_end = 99;
    defined.config.layout = PivotLayout::Tabular;
    defined.panel_open = true;
    // One definition for two pivots: the first pivot of the sheet takes it and the second is
    // recorded with its position alone.
    const std::vector<EmbeddedPivotRecord> window = {defined};
    auto collected = collect_sheet_record(t, {"Sheet", nullptr, &window});
    ASSERT_TRUE(collected) << collected.message();
    ASSERT_EQ(collected->embedded_pivots.size(), 2u);
    // Everything is expected as the window defined it except the anchor. The definition still says
    // row 1, but the pivot now sits at row 4, column 2, and the sheet decides where it is.
    EmbeddedPivotRecord expected = defined;
    expected.anchor_row = 4;
    expected.anchor_col = 2;
    EXPECT_EQ(collected->embedded_pivots[0], expected);
    EXPECT_EQ(collected->embedded_pivots[1].anchor_row, 30u);  // no definition: the anchor alone

    const auto dir = std::filesystem::temp_directory_path() / ("vx-pivots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(project_save(testing::one_sheet_project(*collected), dir / "p.vantor", std::nullopt, std::nullopt));
    auto opened = project_open((dir / "p.vantor").string(), std::nullopt);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->sheets.at(0).embedded_pivots, collected->embedded_pivots);
    auto back_owner = fresh_sheet();
    restore_sheet_rows(*back_owner, opened->sheets.at(0), {});
    ASSERT_EQ(back_owner->view.embedded_pivots.size(), 2u);
    EXPECT_EQ(back_owner->view.embedded_pivots[0].anchor_row, 4u);
    EXPECT_EQ(back_owner->view.embedded_pivots[0].output_rows, 0u);  // recomputed later
}

TEST(SheetRecord, APivotMadeInTheSessionIsSavedAsTheSheetHoldsIt) {
    auto owner = fresh_sheet();
    datatable::EmbeddedPivot made{2, 1, 0, 0};
    made.id = "1734650000000000001";
    made.source_sheet = "Data";
    made.config.source_sheet = "Data";
    made.config.row_fields = {"Region"};
    made.config.value_fields = {{"Amount", datatable::PivotAggregation::Count, "Count"}};
    made.config.filters = {{"Year", {"2024"}, true}};
    made.config.show_row_totals = true;
    made.config.source_col_end = 3;
    // The sheet holds the layout as a plain number and the record as an enum; 1 here must become
    // PivotLayout::Tabular there, and 1 again after the restore.
    made.config.layout = 1;
    made.panel_open = true;
    owner->view.embedded_pivots = {made};
    // No window settings and no list of definitions are passed, so the id, the fields and the open
    // panel can just come from the pivot on the sheet.
    auto collected = collect_sheet_record(*owner, {"Sheet"});
    ASSERT_TRUE(collected) << collected.message();
    const EmbeddedPivotRecord& r = collected->embedded_pivots.at(0);
    EXPECT_EQ(r.id, made.id);
    EXPECT_EQ(r.config.value_fields, (std::vector<ValueField>{{"Amount", Aggregation::Count, "Count"}}));
    EXPECT_EQ(r.config.layout, PivotLayout::Tabular);
    EXPECT_TRUE(r.panel_open);
    auto back = fresh_sheet();
    restore_sheet_rows(*back, *collected, {});
    const datatable::EmbeddedPivot& p = back->view.embedded_pivots.at(0);
    EXPECT_EQ(p.id, made.id);
    EXPECT_EQ(p.source_sheet, "Data");
    EXPECT_EQ(p.config, made.config);
    EXPECT_TRUE(p.panel_open);
    EXPECT_EQ(p.anchor_row, 2u);
}

// Every case under a TMPDIR of its own, so the private folder is ours.
class EmbeddedData : public testing::OwnTempDir {
protected:
    EmbeddedData() : OwnTempDir("vx-embedded-") {}
    // Counts what lies in the private temporary folder. It also gives 0 when the folder cannot be
    // had, so a 0 means that no file was found there.
    std::size_t private_files() const {
        auto dir = datatable::private_temp_dir();
        if (!dir) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(*dir), {}));
    }
    // Makes a real Parquet file of two columns and three rows with an in-memory DuckDB database
    // and returns its bytes. The checks inside are EXPECT and not ASSERT, because ASSERT cannot be
    // used in a function that returns a value.
    std::string parquet_bytes() const {
        const auto path = root_ / "made.parquet";
        duckdb_database db;
        duckdb_connection con;
        EXPECT_EQ(duckdb_open(nullptr, &db), DuckDBSuccess);
        EXPECT_EQ(duckdb_connect(db, &con), DuckDBSuccess);
        const std::string sql = "COPY (SELECT * FROM (VALUES (1, 'x'), (2, 'y'), (3, 'z')) t(n, s)) TO '" +
                                path.string() + "' (FORMAT PARQUET)";
        EXPECT_EQ(duckdb_query(con, sql.c_str(), nullptr), DuckDBSuccess);
        // The connection is closed before its database, and both before the file is read. The file
        // is then removed, so just the bytes are left of it.
        duckdb_disconnect(&con);
        duckdb_close(&db);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(path);
        return bytes;
    }
};

// A record with two stored rows and a bit of each kind of layout: widths, a hidden row, a frozen
// row, a cursor, a style, a merge and a link. The tests add data bytes to it and see whether the
// rows, the layout or both are used.
ProjectSheet record_with_layout() {
    ProjectSheet s = names(2);
    s.rows = {{"row text"}, {"second"}};
    s.col_widths = {55.0f, 66.0f};
    s.hidden_rows = {2};
    s.frozen_rows = 1;
    s.cursor_row = 1;
    s.cursor_col = 1;
    CellStyleRecord bold;
    bold.row = 1;
    bold.col = 0;
    bold.bold = true;
    s.cell_styles = {bold};
    s.merges = {MergeRecord{0, 0, 1, 2}};
    s.excel.hyperlinks = {HyperlinkRecord{1, 1, "#A1", std::nullopt}};
    return s;
}

TEST_F(EmbeddedData, CorruptDataFallsBackToTheRows) {
    ProjectSheet s = record_with_layout();
    s.parquet_data = "this is not parquet";
    // Set up before the restore, so that the warning is among the lines it collects.
    testing::LogLines log;
    {
        auto owner = fresh_sheet();
        DataTable& t = *owner;
        restore_sheet(t, s, {"Data", false});
        EXPECT_FALSE(t.data.dataset);
        EXPECT_EQ(t.cell_input_text(0, 0), "row text");
        EXPECT_EQ(t.format.cell_styles->size(), 1u);
        EXPECT_EQ(t.view.frozen_rows, 1u);
    }
    bool found = false;
    for (const std::string& line : log.lines()) {
        // Only the start and the end of the message are compared. What stands between them is the
        // reader's own reason, whose wording the test does not depend on.
        const auto at = line.find("Vantorix::app_project] Failed to load embedded parquet for sheet Data: load_file failed: ");
        if (at != std::string::npos && line.find(". Falling back to row data.") != std::string::npos) found = true;
    }
    EXPECT_TRUE(found);
    // A failed load must not leave a file behind in the private folder either.
    EXPECT_EQ(private_files(), 0u);
}

TEST_F(EmbeddedData, ADataSetKeepsTheRecordsLayout) {
    ProjectSheet s = record_with_layout();
    s.parquet_data = parquet_bytes();
    ASSERT_FALSE(s.parquet_data->empty());
    {
        // The sheet lives just inside this block. The folder is counted after it, when the sheet
        // and the data set it owns are destroyed.
        auto owner = fresh_sheet();
        DataTable& t = *owner;
        restore_sheet(t, s, {"Data", false});
        ASSERT_TRUE(t.data.dataset);
        EXPECT_EQ(t.raw_cell_text(0, 0), "n");  // the header row, then the data
        // Column names take row 0, so the first data row (1, 'x') is row 1 of the sheet, and its
        // second column holds "x".
        EXPECT_EQ(t.raw_cell_text(1, 1), "x");
        EXPECT_NE(t.cell_input_text(0, 0), "row text");  // the stored rows are not applied
        EXPECT_EQ(t.view.col_widths.at(0), 55.0f);
        EXPECT_EQ(t.view.col_widths.at(1), 66.0f);
        EXPECT_TRUE(t.view.hidden_rows.contains(2));
        EXPECT_EQ(t.view.frozen_rows, 1u);
        EXPECT_EQ(t.view.cursor, (Cell{1, 1}));
        EXPECT_EQ(t.format.cell_styles->size(), 1u);
        EXPECT_EQ(t.format.merges->size(), 1u);
        EXPECT_EQ(t.links.hyperlinks->size(), 1u);
    }
    EXPECT_EQ(private_files(), 0u);  // nothing left once the data set is gone
}


// A collaborator's metadata document installed on a sheet is what the
// sheet's own document then holds: no setting of any record is lost or
// changed on the way through the live sheet.
TEST(SheetMeta, AnInstalledDocumentIsTheSheetsDocument) {
    for (const ProjectSheet& record : testing::every_setting_project().sheets) {
        const records::SheetMetaSpec sent = records::SheetMetaSpec::of(record);
        auto sheet = fresh_sheet();
        install_sheet_meta(*sheet, sent, "Data");
        // Read back from the live sheet and not from the document that was installed, so a setting
        // the sheet cannot hold would be missing here. Comparing member by member shows which one
        // it is.
        const records::SheetMetaSpec got = sheet_meta_spec(*sheet);
        EXPECT_EQ(got.cell_styles, sent.cell_styles);
        EXPECT_EQ(got.row_styles, sent.row_styles);
        EXPECT_EQ(got.col_styles, sent.col_styles);
        EXPECT_EQ(got.cell_type_flags, sent.cell_type_flags);
        EXPECT_EQ(got.row_type_flags, sent.row_type_flags);
        EXPECT_EQ(got.col_type_flags, sent.col_type_flags);
        EXPECT_EQ(got.merges, sent.merges);
        EXPECT_EQ(got.conditional_rules, sent.conditional_rules);
        // A live sheet has a width for each of its columns, the document perhaps for the first
        // few. Just the leading ones are compared, and the length is checked first because the
        // range below would otherwise run past the end.
        ASSERT_GE(got.col_widths.size(), sent.col_widths.size());
        EXPECT_EQ(std::vector<float>(got.col_widths.begin(), got.col_widths.begin() + sent.col_widths.size()),
                  sent.col_widths);
        EXPECT_EQ(got.frozen_rows, sent.frozen_rows);
        EXPECT_EQ(got.frozen_cols, sent.frozen_cols);
        EXPECT_EQ(got.hidden_rows, sent.hidden_rows);
        EXPECT_EQ(got.filter_state, sent.filter_state);
        EXPECT_EQ(got.embedded_pivots, sent.embedded_pivots);
        EXPECT_EQ(got.excel.hyperlinks, sent.excel.hyperlinks);
        EXPECT_EQ(got.excel.validations, sent.excel.validations);
    }
}

}  // namespace
}  // namespace projectdef
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace projectdef {
namespace {

// A project file whose row lists repeat a row or name one far past the
// sheet (written by hand, or damaged) opens with each row shown once, in
// the order the rest of the list gives, instead of crashing or exhausting
// memory on a display entry per row up to the far one.
TEST(RestoreSheet, ADamagedRowListShowsEachRowOnce) {
    ProjectSheet s = names(1);
    s.rows = {{"r0"}, {"r1"}, {"r2"}};
    // A valid package is written once, and each case replaces a single list in its metadata.
    // Whatever then goes differently on opening is due to that list.
    const std::string package = testing::write_ok(testing::one_sheet_project(s));
    const std::string meta = *testing::part(package, "customXml/metadata.json");
    struct Case {
        const char* key;
        const char* rows;
        std::vector<std::uint64_t> shown;  // data rows by display position
    };
    // The second case names the largest 64-bit number, for which row + 1 wraps around to 0, so a
    // length worked out that way would look small. In the last case row 1 is hidden and the far
    // row ignored, which leaves rows 0 and 2 of the three.
    const Case cases[] = {
        {"visible_rows", "[2, 1, 0, 0, 1]", {2, 1, 0}},
        {"visible_rows", "[18446744073709551615, 2, 0]", {2, 0}},
        {"visible_rows", "[4000000000, 1, 0]", {1, 0}},
        {"hidden_rows", "[4000000000, 1]", {0, 2}},
    };
    for (const Case& c : cases) {
        auto doc = json::parse(meta);
        ASSERT_TRUE(doc);
        // Looks for "sheets" first, so that a document without it gives a null pointer and a
        // failed check, not a crash.
        json::Value* data = doc->find("sheets") ? doc->find("sheets")->find("Data") : nullptr;
        ASSERT_TRUE(data);
        auto rows = json::parse(c.rows);
        ASSERT_TRUE(rows);
        data->as_object().insert_or_assign(c.key, std::move(*rows));
        const auto path = std::filesystem::path(::testing::TempDir()) / "row_lists.vantor";
        {
            // The stream is closed at the end of this block, which puts all bytes in the file
            // before project_open reads it.
            std::ofstream out(path, std::ios::binary);
            out << testing::with_parts(package, {{"customXml/metadata.json", json::to_string(*doc)}});
        }
        auto opened = project_open(path.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        auto owner = fresh_sheet();
        DataTable& t = *owner;
        restore_sheet(t, opened->sheets.at(0), {"Data", false});
        // Takes no more rows than the case expects, and no more than there are, since the display
        // may go on for a row after them. A list that is too short then fails the comparison and
        // is not read past its end.
        std::vector<std::uint64_t> shown(t.view.visible_rows.begin(),
                                         t.view.visible_rows.begin() + std::min<std::size_t>(t.view.visible_rows.size(), c.shown.size()));
        EXPECT_EQ(shown, c.shown) << c.key << " " << c.rows;
        // Bounds the display by the sheet's size: with three rows the order holds at most 3
        // entries and the shown rows at most 4. One entry for each row up to 4,000,000,000 would
        // break this.
        EXPECT_LE(t.view.row_order.size(), s.rows.size()) << c.rows;
        EXPECT_LE(t.view.visible_rows.size(), s.rows.size() + 1) << c.rows;
        // Each row is asked for by its data position and must still hold its own text. The lists
        // change the order of display and not where the data lies.
        for (std::uint64_t r : c.shown) EXPECT_EQ(t.stored_value_text(r, 0), "r" + std::to_string(r)) << c.rows;
    }
}

// A column order that lists a column twice opens with it shown once, at
// its first place, so that the display holds no two columns that are one.
TEST(RestoreSheet, AColumnListedTwiceShowsOnce) {
    ProjectSheet s = names(3);
    s.rows = {{"a0", "b0", "c0"}};
    const std::string package = testing::write_ok(testing::one_sheet_project(s));
    const std::string meta = *testing::part(package, "customXml/metadata.json");
    struct Case {
        const char* visible_cols;
        std::vector<std::uint64_t> shown;  // data columns by display position
    };
    // The first mention of a column counts and later ones are dropped: [1, 0, 1, 0, 2] becomes 1,
    // 0, 2. Keeping the last mention instead would also give 1, 0, 2 here, but the first case has
    // its repeat at the front and the rest in a fixed order.
    const Case cases[] = {
        {"[2, 2, 0, 1]", {2, 0, 1}},
        {"[1, 0, 1, 0, 2]", {1, 0, 2}},
    };
    for (const Case& c : cases) {
        auto doc = json::parse(meta);
        ASSERT_TRUE(doc);
        json::Value* data = doc->find("sheets") ? doc->find("sheets")->find("Data") : nullptr;
        ASSERT_TRUE(data);
        auto cols = json::parse(c.visible_cols);
        ASSERT_TRUE(cols);
        data->as_object().insert_or_assign("visible_cols", std::move(*cols));
        const auto path = std::filesystem::path(::testing::TempDir()) / "column_order.vantor";
        {
            std::ofstream out(path, std::ios::binary);
            out << testing::with_parts(package, {{"customXml/metadata.json", json::to_string(*doc)}});
        }
        auto opened = project_open(path.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        auto owner = fresh_sheet();
        DataTable& t = *owner;
        restore_sheet(t, opened->sheets.at(0), {"Data", false});
        std::vector<std::uint64_t> shown;
        for (std::uint64_t col : t.view.visible_cols) {
            // Stops once as many columns are taken as the case expects; what the display holds
            // after them is not compared. A repeated column would already show among these.
            if (shown.size() == c.shown.size()) break;
            shown.push_back(col);
        }
        EXPECT_EQ(shown, c.shown) << c.visible_cols;
        // The text follows from the data column: for column 2 it is 'a' + 2, so "c0". The cell's
        // content stays with its column however the display is ordered.
        EXPECT_EQ(t.stored_value_text(0, c.shown[0]), std::string(1, static_cast<char>('a' + c.shown[0])) + "0");
    }
}

// A collaborator's sheet metadata naming a hidden row billions past the
// sheet is installed without it: the other hidden rows hide, and the client
// does not run out of memory on a display entry per row up to the far one.
TEST(SheetMeta, AHiddenRowFarPastTheSheetIsLeftOut) {
    // The document has a hidden list and nothing else, so the other settings are left to their
    // defaults when it is decoded and installed.
    auto meta = records::decode_sheet_meta(R"({"hidden_rows": [4000000000, 1]})");
    ASSERT_TRUE(meta) << meta.error().message;
    auto sheet = fresh_sheet();
    DataTable& t = *sheet;
    ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "r0"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "r1"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 2, 0, "r2"));
    install_sheet_meta(t, *meta, "Data");
    // The set is expected to hold a single row, so copying it into a vector gives a fixed order to
    // compare.
    EXPECT_EQ(std::vector<std::uint64_t>(t.view.hidden_rows.begin(), t.view.hidden_rows.end()),
              std::vector<std::uint64_t>{1});
    // Checked before the first two entries are read. The upper bound of 4 leaves room for one
    // entry more than the three rows, but not for a list that grew towards the far one.
    ASSERT_GE(t.view.visible_rows.size(), 2u);
    EXPECT_LE(t.view.visible_rows.size(), 4u);
    EXPECT_EQ(t.view.visible_rows[0], 0u);
    EXPECT_EQ(t.view.visible_rows[1], 2u);
}

}  // namespace
}  // namespace projectdef
